// debug_output.h - whether the program's debug output is wanted: the one
// switch behind OutputDebugStringA's stderr lines and behind letting
// libraries' own chatter through (quiet_stderr.h).
#pragma once

namespace platform {

// HAPPY_BIRTHDAY_DEBUG is set to anything other than "" or "0". Read at each
// call, so a test can turn it on and off.
bool DebugOutputWanted();

}  // namespace platform
