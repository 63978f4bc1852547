#!/usr/bin/env python3
"""The video writer is the same bytes wherever it is built: the Linux
video_encode (Debian's libopenh264) and its twin built for the web and run
under node (video_encode_node, OpenH264 cross-built from Debian's source by
scripts/web-libs), on the same frames, write the same MP4 file, which ffprobe
reads as H.264 constrained baseline of 640 x 480 at 30 frames a second.

Usage: video_same_bytes.py LINUX_VIDEO_ENCODE WEB_VIDEO_ENCODE_JS NODE_RUN
NODE_RUN runs a program built for the web (cmake/emscripten-node).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

LINUX = WEB = NODE_RUN = None


class VideoSameBytes(unittest.TestCase):
    def test_the_same_frames_make_the_same_file(self):
        root = tempfile.mkdtemp(prefix="card-video-same-")
        self.addCleanup(shutil.rmtree, root, True)
        linux, web = os.path.join(root, "linux.mp4"), os.path.join(root, "web.mp4")
        subprocess.run([LINUX, linux], check=True, timeout=120)
        subprocess.run([NODE_RUN, WEB, web], check=True, timeout=240)
        with open(linux, "rb") as f:
            want = f.read()
        with open(web, "rb") as f:
            got = f.read()
        self.assertGreater(len(want), 1000)
        self.assertEqual(len(got), len(want))
        self.assertTrue(got == want, "the web build's video differs from the Linux one's")
        probe = subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-of", "default", web],
                               capture_output=True, text=True, timeout=60).stdout
        for field in ("codec_name=h264", "profile=Constrained Baseline", "width=640", "height=480",
                      "r_frame_rate=30/1", "pix_fmt=yuv420p"):
            self.assertIn(field, probe.splitlines())


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    LINUX, WEB, NODE_RUN = (os.path.realpath(a) for a in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:])
