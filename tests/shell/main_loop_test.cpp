// main_loop_test.cpp - the window procedure, the key states and the main loop,
// driven through the test double with the real book on offscreen Mesa.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "book/book.h"
#include "book/ms_timer.h"
#include "book/scene.h"
#include "platform/platform_double.h"
#include "shell/card_main.h"
#include "shell/main_loop.h"
#include "shell/window.h"
#include "tests/shell/shell_test_support.h"

namespace fake = platform::fake;
using namespace platform;
using std::string;
using std::vector;

namespace {

// One scripted message. It carries no window handle, because the double's PostMessage is called
// with these three values only.
struct Post {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The lParam Windows sends with a key release: bit 31 for the release, bit 30 for having been
// down, and a repeat count of 1 in the low word. The cast starts from an unsigned value, so a
// 64-bit LPARAM is not sign-extended.
LPARAM KeyUpBits() { return static_cast<LPARAM>(0xC0000001u); }

// An lParam of 1 is a first press: repeat count 1, with bit 30 (already down) clear. The
// auto-repeat cases write 0x40000001 by hand for that reason.
Post KeyDown(WPARAM vk) { return Post{WM_KEYDOWN, vk, 1}; }
Post KeyUp(WPARAM vk) { return Post{WM_KEYUP, vk, KeyUpBits()}; }

// A run of the card. Its steps are the frames it presents (SwapBuffers, "S")
// and its waits for a message (WaitMessage, "W"), numbered together from 1;
// the script posts its messages at the step of that number, as a user acting
// while the card draws or waits. The clock moves on at every step (2 s by
// default, so a started turn has ended by the next frame but one).
class LoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetCard();
        pageCount = 0;
    }
    // Normally CardMain has closed its window by now. A handle still set here belongs to a test
    // that left one open, and it is closed before the globals are reset.
    void TearDown() override {
        if (hWnd != nullptr) CloseDisplayWindow();
        ResetCard();
    }

    // Runs the whole card once and returns CardMain's status. The script is keyed by step number,
    // not by swap number, so a wait uses up a number too: in "SWS" the second frame is step 3.
    // atSwap, in contrast, receives the number passed to the swap hook. A ticksPerStep of 0
    // freezes the clock, which keeps a started turn running.
    int Run(const std::map<int, vector<Post>>& script, std::function<void(int)> atSwap = nullptr,
            std::int64_t ticksPerStep = 20000000) {
        steps_.clear();
        // The order inside a step matters: the letter is recorded, the clock moves, the test's own
        // callback looks at the card, and only then are the messages posted. A callback therefore
        // sees the state before the input of its own step has any effect.
        auto step = [this, script, ticksPerStep](char kind, std::function<void()> first) {
            steps_ += kind;
            // The letter has just been appended, so the length is the number of this step: the
            // first frame gives "S" and number 1.
            const int number = static_cast<int>(steps_.size());
            fake::AdvanceCounter(ticksPerStep);
            if (first) first();
            auto it = script.find(number);
            if (it != script.end()) {
                for (const Post& p : it->second) fake::PostMessage(p.message, p.wParam, p.lParam);
            }
            // A loop that does not end is a failure, not a hang.
            if (number == 1000) fake::PostMessage(WM_CLOSE, 0, 0);
        };
        // The inner lambda holds swap and atSwap by reference. That works because step calls it
        // before returning and does not keep it.
        MarkFramesAtSwap([step, atSwap](int swap) { step('S', atSwap ? [&] { atSwap(swap); } : std::function<void()>()); });
        fake::OnWaitMessage([step](int) { step('W', nullptr); });
        // Does not return until the loop has ended, so everything the script is to do has to be in
        // place before this call.
        const int status = CardMain();
        // The hooks hold this fixture and a copy of the script. Left in place, they would go on
        // adding letters to steps_ after the run, for instance when TearDown closes a window.
        fake::OnSwapBuffers(nullptr);
        fake::OnWaitMessage(nullptr);
        fake::OnCall(nullptr);
        return status;
    }

    size_t Swaps() { return fake::CallsOf("SwapBuffers").size(); }
    // The steps of the last run in order, e.g. "SWSS".
    const string& Steps() const { return steps_; }

    // As a member of the fixture it exists before SetUp and until after TearDown, so it is there
    // for each run a test makes.
    SmallBook book_;
    // One letter a step, started anew by Run; its length doubles as the step counter.
    string steps_;
};

}  // namespace

// ---------------------------------------------------------------------------
// The key states
// ---------------------------------------------------------------------------
// The table, from what counts as down for the pass: the key is down now, or it
// went down since the last pass (a tap that is already up again).
TEST(KeyStates, AdvanceEveryKeyOncePerPass) {
    // down and wentDown are the two inputs of a pass, held in keysDown and keysWentDown. wentDown
    // alone stands for a tap that has already ended; down alone for a key that has not been
    // pressed anew.
    struct Case {
        KeyState before;
        bool down, wentDown;
        KeyState after;
    };
    const Case cases[] = {
        {KEY_UP, true, true, KEY_PRESSED},        {KEY_UP, false, false, KEY_UP},
        {KEY_PRESSED, true, false, KEY_HELD},     {KEY_PRESSED, false, false, KEY_RELEASED},
        {KEY_HELD, true, false, KEY_HELD},        {KEY_HELD, false, false, KEY_RELEASED},
        {KEY_RELEASED, true, true, KEY_PRESSED},  {KEY_RELEASED, false, false, KEY_UP},
        // Tapped between two passes: down and up again before the pass looks.
        {KEY_UP, false, true, KEY_PRESSED},       {KEY_RELEASED, false, true, KEY_PRESSED},
        // Down at the last pass, let go and pressed again since: a new press,
        // whether it is still down or tapped.
        {KEY_PRESSED, false, true, KEY_PRESSED},  {KEY_HELD, false, true, KEY_PRESSED},
        {KEY_PRESSED, true, true, KEY_PRESSED},   {KEY_HELD, true, true, KEY_PRESSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.before << (c.down ? " down" : " up")
                                        << (c.wentDown ? ", went down since the last pass" : ""));
        // All 256 keys get the same case, so a pass that leaves out the first, the last or any
        // other key shows up in the counts below.
        for (int key = 0; key < 256; ++key) {
            keyStates[key] = c.before;
            keysDown[key] = c.down;
            keysWentDown[key] = c.wentDown;
        }
        AdvanceKeyStates();
        // Counted instead of checked key by key, so a broken rule gives one failure for the case
        // and not 256.
        int wrong = 0, stillMarked = 0;
        for (int key = 0; key < 256; ++key) {
            wrong += keyStates[key] != c.after;
            stillMarked += keysWentDown[key];
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(stillMarked, 0) << "the record of keys going down starts anew with every pass";
    }
    // The last case leaves every key marked as down, and the arrays are globals, so later tests in
    // the same process would find them pressed.
    for (int key = 0; key < 256; ++key) keysDown[key] = false;
}

// ---------------------------------------------------------------------------
// The window procedure, message by message
// ---------------------------------------------------------------------------
TEST(MainWindowProc, HandlesEachMessageAsTheTableSays) {
    // One message with its expected effect. before runs after the common setup and can override
    // it; check looks at the globals and the recorded calls afterwards. Either may be null.
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool passedOn;  // went to DefWindowProcA
        std::function<void()> before;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"WM_SIZE sets the projection size", WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600), false, nullptr,
         [] {
             // MAKELPARAM packs the width into the low word and the height into the high word, so
             // swapped halves would give 600 by 800 here.
             EXPECT_EQ(windowWidth, 800);
             EXPECT_EQ(windowHeight, 600);
         }},
        {"WM_SIZE takes 16-bit unsigned halves", WM_SIZE, SIZE_RESTORED, MAKELPARAM(40000, 0), false, nullptr,
         [] {
             // 40000 does not fit a signed 16-bit number and would come out as -25536. The height
             // of 0 is stored as 1, while a width of 0 stays 0, as the minimised case shows.
             EXPECT_EQ(windowWidth, 40000);
             EXPECT_EQ(windowHeight, 1);
         }},
        {"WM_SIZE minimised", WM_SIZE, SIZE_MINIMIZED, 0, false, nullptr,
         [] {
             EXPECT_EQ(windowWidth, 0);
             EXPECT_EQ(windowHeight, 1);
         }},
        {"WM_ACTIVATE minimised", WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0, false, nullptr,
         [] { EXPECT_FALSE(active); }},
        {"WM_ACTIVATE minimised while active", WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 1), 0, false, nullptr,
         [] { EXPECT_FALSE(active); }},
        {"WM_ACTIVATE losing the focus keeps drawing", WM_ACTIVATE, WA_INACTIVE, 0, false, [] { active = false; },
         [] { EXPECT_TRUE(active); }},
        {"WM_CLOSE posts the quit", WM_CLOSE, 0, 0, false, nullptr,
         [] {
             // Closing only posts the quit. The window is still there afterwards, because its
             // destruction is left to the closing that follows the loop.
             EXPECT_EQ(fake::CallsOf("PostQuitMessage"), vector<string>{"PostQuitMessage 0"});
             MSG msg;
             ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
             EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
             EXPECT_TRUE(fake::CallsOf("DestroyWindow").empty());
         }},
        {"WM_KEYDOWN", WM_KEYDOWN, VK_RIGHT, 1, false, nullptr, [] { EXPECT_TRUE(keysDown[VK_RIGHT]); }},
        {"WM_KEYDOWN of a code past 255", WM_KEYDOWN, 0x1FF, 1, false, nullptr,
         [] {
             // 0x1FF is 511, and its low byte is 255. Looking at the whole table also catches a
             // code that is cut to a byte instead of being ignored.
             for (bool down : keysDown) EXPECT_FALSE(down);
         }},
        // 256 is the first code past the table: it must not reach the byte after it
        // (AddressSanitizer reports a write there).
        {"WM_KEYDOWN of code 256, one past the table", WM_KEYDOWN, 256, 1, false, nullptr,
         [] {
             for (bool down : keysDown) EXPECT_FALSE(down);
         }},
        {"WM_KEYUP of code 256, one past the table", WM_KEYUP, 256, KeyUpBits(), false,
         [] {
             // A release can only be seen to touch a key that was down, so the whole table starts
             // as down and must stay that way.
             for (bool& down : keysDown) down = true;
         },
         [] {
             for (bool down : keysDown) EXPECT_TRUE(down);
         }},
        {"WM_KEYUP", WM_KEYUP, VK_RIGHT, KeyUpBits(), false, [] { keysDown[VK_RIGHT] = true; },
         [] { EXPECT_FALSE(keysDown[VK_RIGHT]); }},
        {"WM_KEYUP of Enter without Alt", WM_KEYUP, VK_RETURN, KeyUpBits(), false, [] { keysDown[VK_RETURN] = true; },
         [] {
             // Without Alt, Enter is an ordinary key: it is released in the table and no second
             // window is created. The switch of display mode hangs on WM_SYSKEYUP.
             EXPECT_FALSE(keysDown[VK_RETURN]);
             EXPECT_TRUE(fake::CallsOf("CreateWindowExA").empty());
         }},
        {"WM_SYSKEYDOWN goes on and leaves the keys alone", WM_SYSKEYDOWN, VK_RIGHT, 0x20000001, true, nullptr,
         [] { EXPECT_FALSE(keysDown[VK_RIGHT]); }},
        {"WM_SYSKEYUP of another key is swallowed", WM_SYSKEYUP, VK_RIGHT, 0xE0000001, false,
         [] { keysDown[VK_RIGHT] = true; }, [] { EXPECT_TRUE(keysDown[VK_RIGHT]); }},
        {"screen saver refused", WM_SYSCOMMAND, SC_SCREENSAVE, 0, false, nullptr, nullptr},
        {"monitor power saving refused", WM_SYSCOMMAND, SC_MONITORPOWER, 0, false, nullptr, nullptr},
        {"screen saver with low bits set is not the exact code", WM_SYSCOMMAND, SC_SCREENSAVE | 2, 0, true, nullptr,
         nullptr},
        {"another system command goes on", WM_SYSCOMMAND, 0xF020, 0, true, nullptr, nullptr},
        {"left release left of the middle turns back", WM_LBUTTONUP, 0, MAKELPARAM(319, 10), false, nullptr,
         [] {
             // The middle of the 640 wide window is 320, so 319 is the last x that turns back. A
             // turn moves by two pages, here from 2 to 0.
             EXPECT_EQ(currentPage, 0);
             EXPECT_EQ(turnState, TURN_BACKWARD);
         }},
        {"left release on the exact middle turns forward", WM_LBUTTONUP, 0, MAKELPARAM(320, 10), false, nullptr,
         [] {
             // 320 is not less than 320, so the middle itself counts as the right half and page 2
             // becomes 4. By the same comparison a window of width 0 turns forward at x = 0.
             EXPECT_EQ(currentPage, 4);
             EXPECT_EQ(turnState, TURN_FORWARD);
         }},
        {"left release at x = 0 turns back", WM_LBUTTONUP, 0, MAKELPARAM(0, 479), false, nullptr,
         [] { EXPECT_EQ(turnState, TURN_BACKWARD); }},
        {"left release past 32767 is an unsigned x", WM_LBUTTONUP, 0, MAKELPARAM(40000, 0), false,
         [] { windowWidth = 70000; }, [] { EXPECT_EQ(turnState, TURN_FORWARD); }},
        {"left release with no width yet turns forward", WM_LBUTTONUP, 0, MAKELPARAM(0, 0), false,
         [] { windowWidth = 0; }, [] { EXPECT_EQ(turnState, TURN_FORWARD); }},
        {"left press goes on", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10), true, nullptr,
         [] { EXPECT_EQ(turnState, TURN_NONE); }},
        {"right release tilts", WM_RBUTTONUP, 0, MAKELPARAM(10, 10), false, nullptr, [] { EXPECT_TRUE(tilted); }},
        {"right release untilts", WM_RBUTTONUP, 0, MAKELPARAM(10, 10), false, [] { tilted = true; },
         [] { EXPECT_FALSE(tilted); }},
        {"right press goes on", WM_RBUTTONDOWN, MK_RBUTTON, 0, true, nullptr, [] { EXPECT_FALSE(tilted); }},
        {"mouse move goes on", WM_MOUSEMOVE, 0, 0, true, nullptr, nullptr},
        {"an unknown message goes on", 0x0400, 7, 9, true, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCard();
        // A spread in the middle of a six-page book: both turns are possible.
        pageCount = 6;
        // Page 2 of 6 has pages on both sides. On the first or last spread a click may turn
        // nothing, and the direction could not be told.
        currentPage = 2;
        // This puts the middle at 320 for the release cases. The case at x = 40000 widens the
        // window to 70000, whose middle is 35000: read as unsigned, the click lies to the right,
        // while a signed reading of -25536 would turn back.
        windowWidth = 640;
        if (c.before) c.before();
        // Called directly, without a queue or a window, so each case sees the effect of exactly
        // one message.
        const LRESULT result = MainWindowProc(nullptr, c.message, c.wParam, c.lParam);
        EXPECT_EQ(result, 0);
        vector<string> passed = fake::CallsOf("DefWindowProcA");
        if (c.passedOn) {
            char line[64];
            // The double records the message and wParam in hexadecimal but not lParam, so lParam
            // is not compared here. The cast matches %llx whatever the width of WPARAM.
            std::snprintf(line, sizeof line, "DefWindowProcA 0x%x 0x%llx", c.message,
                          static_cast<unsigned long long>(c.wParam));
            // Comparing the whole list also requires that the message went on exactly once.
            EXPECT_EQ(passed, vector<string>{line});
        } else {
            EXPECT_TRUE(passed.empty()) << CallsText();
        }
        if (c.check) c.check();
    }
    ResetCard();
}

// ---------------------------------------------------------------------------
// When the card rests
// ---------------------------------------------------------------------------
TEST(IdlePass, RepeatsTheLastFrameOnlyWhenNothingChanged) {
    // set changes the resting state that ResetCard leaves; repeats tells whether another pass
    // would only show the same picture again.
    struct Case {
        const char* name;
        std::function<void()> set;
        bool repeats;
    };
    // The key cases follow the table of AdvanceEveryKeyOncePerPass: a held key stays KEY_HELD and
    // an untouched one KEY_UP, so those may rest. KEY_PRESSED and KEY_RELEASED still have a step
    // to go, to KEY_HELD and KEY_UP, and need another pass.
    const Case cases[] = {
        {"at rest", nullptr, true},
        {"a turn running", [] { turnState = lastTurnState = TURN_FORWARD; }, false},
        {"a turn started since the last frame", [] { turnState = TURN_BACKWARD; }, false},
        {"a turn ended in the last frame, its clock still to reset", [] { lastTurnState = TURN_FORWARD; }, false},
        {"a turn ended and started again within one frame", [] { turnStartPending = true; }, false},
        {"a key just pressed", [] { keysDown[VK_UP] = true; }, false},
        {"a key pressed in the last pass", [] { keysDown[VK_UP] = true; keyStates[VK_UP] = KEY_PRESSED; }, false},
        {"a key held", [] { keysDown[VK_UP] = true; keyStates[VK_UP] = KEY_HELD; }, true},
        {"a key just released", [] { keyStates[VK_UP] = KEY_HELD; }, false},
        {"a key released in the last pass", [] { keyStates[VK_UP] = KEY_RELEASED; }, false},
        {"Escape held", [] { keysDown[VK_ESCAPE] = true; keyStates[VK_ESCAPE] = KEY_HELD; }, false},
        {"a repaint asked for", [] { repaintPending = true; }, false},
        {"minimised", [] { active = false; }, true},
        {"minimised with a repaint asked for and a turn running",
         [] {
             // Nothing is drawn while minimised, so neither a repaint nor a running turn is a
             // reason for a pass; both wait until the window is restored.
             active = false;
             repaintPending = true;
             turnState = lastTurnState = TURN_FORWARD;
         },
         true},
        {"minimised with a key just pressed", [] { active = false; keysDown[VK_RIGHT] = true; }, false},
        {"minimised with Escape held",
         [] {
             // Escape is the exception to resting on a held key, minimised or not, because the
             // pass that sees it down is the one that ends the loop.
             active = false;
             keysDown[VK_ESCAPE] = true;
             keyStates[VK_ESCAPE] = KEY_HELD;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCard();
        if (c.set) c.set();
        EXPECT_EQ(IdlePassWouldRepeat(), c.repeats);
    }
    ResetCard();
}

TEST(MainWindowProc, AsksForARepaintWhenThePictureIsLostOrTheViewChanges) {
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        // Tells a restore from a mere change of focus: the same WA_ACTIVE message asks for a
        // repaint only when the card was inactive before.
        bool activeBefore;
        bool repaint;
    };
    const Case cases[] = {
        {"a size change", WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600), true, true},
        {"a part uncovered", WM_PAINT, 0, 0, true, true},
        {"the tilt", WM_RBUTTONUP, 0, MAKELPARAM(10, 10), true, true},
        {"restored from minimised", WM_ACTIVATE, WA_ACTIVE, 0, false, true},
        {"minimised", WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0, true, false},
        {"the focus lost", WM_ACTIVATE, WA_INACTIVE, 0, true, false},
        {"the focus won back", WM_ACTIVATE, WA_ACTIVE, 0, true, false},
        {"a key", WM_KEYDOWN, VK_UP, 1, true, false},
        {"the pointer moving", WM_MOUSEMOVE, 0, MAKELPARAM(10, 10), true, false},
        {"a left press", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCard();
        active = c.activeBefore;
        MainWindowProc(nullptr, c.message, c.wParam, c.lParam);
        EXPECT_EQ(repaintPending, c.repaint);
    }
    // The uncovered part also goes to the default processing, which marks it
    // as drawn (the classic platform otherwise keeps sending it).
    ResetCard();
    MainWindowProc(nullptr, WM_PAINT, 0, 0);
    EXPECT_EQ(fake::CallsOf("DefWindowProcA"), vector<string>{"DefWindowProcA 0xf 0x0"});
    ResetCard();
}

// ---------------------------------------------------------------------------
// The main loop
// ---------------------------------------------------------------------------
TEST_F(LoopTest, EscapeRendersItsPassButDoesNotPresentIt) {
    for (bool tapped : {false, true}) {
        SCOPED_TRACE(tapped ? "Escape tapped while the card waits" : "Escape held");
        ResetCard();
        // Escape goes down while the card waits after its first frame.
        vector<Post> escape = {KeyDown(VK_ESCAPE)};
        // Press and release are posted together, so when the pass looks the key is up again and
        // only the record of keys that went down still shows it.
        if (tapped) escape.push_back(KeyUp(VK_ESCAPE));
        const int status = Run({{2, escape}});
        EXPECT_EQ(status, 0);
        // Step 1 is the first frame and step 2 the wait that brings Escape. The pass after it
        // renders but does not swap, so it leaves no third letter.
        EXPECT_EQ(Steps(), "SW");
        EXPECT_TRUE(LastFrameDrawn());
        EXPECT_EQ(fake::CallsOf("DestroyWindow").size(), 1u);
        // The class is unregistered last, after the window that uses it has been destroyed.
        EXPECT_EQ(fake::Calls().back(), "UnregisterClassA OpenGL");
        EXPECT_EQ(fake::LiveContexts(), 0);
    }
}

TEST_F(LoopTest, ACloseRequestEndsTheLoopWithStatusZero) {
    const int status = Run({{3, {Post{WM_CLOSE, 0, 0}}}});
    EXPECT_EQ(status, 0);
    // The wait at step 2 ends without any message and the card simply waits again: waking up alone
    // does not draw a frame.
    EXPECT_EQ(Steps(), "SWW");
    EXPECT_EQ(fake::CallsOf("DestroyWindow").size(), 1u);  // once, by the closing
    EXPECT_FALSE(fake::ClassRegistered());
}

// Alt+F4 reaches the window procedure as a system key, which passes it on; the
// default processing makes it a close request: SC_CLOSE, then WM_CLOSE.
TEST_F(LoopTest, AltF4IsACloseRequestThroughTheDefaultProcessing) {
    // Bit 29 (0x20000000) says that Alt is held, bits 16 to 23 hold the scan code, and the low
    // word is the repeat count of 1. VK_F1 + 3 is 0x73, the code of F4.
    const LPARAM f4WithAlt = 0x203E0001;  // scan code 0x3E, Alt held
    const int status = Run({{2, {Post{WM_SYSKEYDOWN, VK_MENU, 0x20380001}, Post{WM_SYSKEYDOWN, VK_F1 + 3, f4WithAlt}}}});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Steps(), "SW");  // closed while it waited after its first frame
    vector<string> closing = CallsFrom("DefWindowProcA 0x104 0x73");
    if (closing.size() > 5) closing.resize(5);
    EXPECT_EQ(closing, (vector<string>{"DefWindowProcA 0x104 0x73", "WM_SYSCOMMAND 0xf060",
                                       "DefWindowProcA 0x112 0xf060", "WM_CLOSE", "PostQuitMessage 0"}))
        << CallsText();
    EXPECT_EQ(fake::CallsOf("DestroyWindow").size(), 1u);  // by the closing after the loop
}

TEST_F(LoopTest, F4AloneOrAltWithAnotherKeyClosesNothing) {
    struct Case {
        const char* name;
        Post key;
    };
    // Each case lacks one part of the close request: the system message, the right key, or the Alt
    // bit 0x20000000 in lParam.
    const Case cases[] = {
        {"F4 without Alt", Post{WM_KEYDOWN, VK_F1 + 3, 0x003E0001}},
        {"Alt+F5", Post{WM_SYSKEYDOWN, VK_F1 + 4, 0x203F0001}},
        {"F4 as a system key without Alt's bit (F10 held)", Post{WM_SYSKEYDOWN, VK_F1 + 3, 0x003E0001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCard();
        EXPECT_EQ(Run({{1, {c.key}}, {4, {KeyDown(VK_ESCAPE)}}}), 0);
        // Only the number of steps is compared. A plain WM_KEYDOWN marks the key and causes
        // frames, whereas a system key leaves the key table alone, so the letters differ between
        // the cases.
        EXPECT_EQ(Steps().size(), 4u) << Steps();  // ended by the Escape, not before
        EXPECT_TRUE(fake::CallsOf("PostQuitMessage").empty());
    }
}

// What the card does after its first frame, when one thing happens while it
// waits (step 2); the script closes it at step 6 (or 10).
TEST_F(LoopTest, WaitsWhileThereIsNothingNewToShow) {
    // steps is the full expected run, and the input arrives during the wait at step 2, so the
    // letters from the third on show the reaction to it.
    struct Case {
        const char* name;
        vector<Post> input;
        std::int64_t ticksPerStep;
        const char* steps;
        std::function<void()> check;
    };
    const std::int64_t kTenthsOfAFrameTurn = 4000000;  // 0.4 s a step
    const Case cases[] = {
        {"at rest it waits", {}, 20000000, "SWWWWW", nullptr},
        {"an uncovered part is drawn once", {Post{WM_PAINT, 0, 0}}, 20000000, "SWSWWW", nullptr},
        {"a size change is drawn once", {Post{WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600)}}, 20000000, "SWSWWW",
         [] { EXPECT_EQ(windowWidth, 800); }},
        {"the tilt is drawn once", {Post{WM_RBUTTONUP, 0, 0}}, 20000000, "SWSWWW", [] { EXPECT_TRUE(tilted); }},
        // Pressed, then held: two passes, and rest while it stays held.
        {"a key that fires nothing draws its two passes", {KeyDown(VK_UP)}, 20000000, "SWSSWW",
         [] { EXPECT_EQ(keyStates[VK_UP], KEY_HELD); }},
        // The key's pass starts the turn; frames at 0, 0.4 and 0.8 s, the
        // frame that ends it, the frame that resets its clock, then rest.
        {"a turn is drawn until it has ended", {KeyDown(VK_RIGHT)}, kTenthsOfAFrameTurn, "SWSSSSSSWW",
         [] {
             EXPECT_EQ(currentPage, 2);
             EXPECT_EQ(turnState, TURN_NONE);
         }},
        {"a click that turns nothing changes nothing", {Post{WM_LBUTTONUP, 0, MAKELPARAM(0, 10)}}, 20000000,
         "SWWWWW", [] { EXPECT_EQ(currentPage, 0); }},
        // The key's two passes present without drawing; the turn it started
        // waits, undrawn, for the window to come back.
        {"minimised it waits, even with a turn running",
         {Post{WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0}, Post{WM_SIZE, SIZE_MINIMIZED, 0}, KeyDown(VK_RIGHT)},
         20000000, "SWSSWW",
         [] {
             EXPECT_EQ(turnState, TURN_FORWARD);
             EXPECT_FALSE(LastFrameDrawn());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCard();
        // The length of the expected string is also the step at which the card is closed: "SWSWWW"
        // closes at step 6, the turn's "SWSSSSSSWW" at step 10. Changing a string therefore moves
        // the close with it.
        const int last = static_cast<int>(std::strlen(c.steps));
        EXPECT_EQ(Run({{2, c.input}, {last, {Post{WM_CLOSE, 0, 0}}}}, nullptr, c.ticksPerStep), 0);
        EXPECT_EQ(Steps(), c.steps);
        if (c.check) c.check();
    }
}

TEST_F(LoopTest, AFailedFirstOpeningEndsWithStatusOne) {
    // Set before CardMain runs, so it hits the very first window. Compare the reopening tests,
    // which arrange their failure at swap 1.
    fake::Fail("ChoosePixelFormat");
    EXPECT_EQ(Run({}), 1);
    EXPECT_EQ(Swaps(), 0u);
    // The message box is the last call, so whatever had been opened was already taken down before
    // the user was told. 0x30 is the exclamation icon with a plain OK button.
    EXPECT_EQ(fake::Calls().back(), "MessageBoxA \"Can't Find A Suitable PixelFormat.\" \"ERROR\" 0x30");
}

TEST_F(LoopTest, KeyboardCommandsFireInOrderRightLeftSpace) {
    struct Case {
        const char* name;
        vector<Post> keys;
        int page;
        TurnState state;
    };
    // The keys are posted in the reverse of the order in which they fire, so a loop that followed
    // the order of the messages would end differently. With all three, Right goes to page 2, Left
    // back to 0, and Space leaves no turn running.
    const Case cases[] = {
        {"Right alone", {KeyDown(VK_RIGHT)}, 2, TURN_FORWARD},
        {"Right, Left: forward first, then back", {KeyDown(VK_LEFT), KeyDown(VK_RIGHT)}, 0, TURN_BACKWARD},
        {"Right, Left, Space: Space last", {KeyDown(VK_SPACE), KeyDown(VK_LEFT), KeyDown(VK_RIGHT)}, 0, TURN_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCard();
        // The clock stands still: a started turn is still running at the end.
        EXPECT_EQ(Run({{1, c.keys}, {2, {KeyDown(VK_ESCAPE)}}}, nullptr, 0), 0);
        EXPECT_EQ(currentPage, c.page);
        EXPECT_EQ(turnState, c.state);
    }
}

TEST_F(LoopTest, EachPressFiresOnce) {
    struct Case {
        const char* name;
        std::map<int, vector<Post>> script;
        // Counts the firings: the book starts at page 0 and each forward turn adds 2, so 2 means
        // one firing and 4 means two.
        int page;
    };
    // The clock runs at its default 2 s a step here, so a turn started at step 1 is over before
    // the next press fires. With a frozen clock that press would end the running turn instead of
    // starting another.
    const Case cases[] = {
        {"down and up within one batch (a quick tap) fires once",
         {{1, {KeyDown(VK_RIGHT), KeyUp(VK_RIGHT)}}, {3, {KeyDown(VK_ESCAPE)}}}, 2},
        {"three taps within one batch fire once: once a pass",
         {{1, {KeyDown(VK_RIGHT), KeyUp(VK_RIGHT), KeyDown(VK_RIGHT), KeyUp(VK_RIGHT), KeyDown(VK_RIGHT),
               KeyUp(VK_RIGHT)}},
          {3, {KeyDown(VK_ESCAPE)}}},
         2},
        {"held, then let go and pressed again within one batch fires again",
         {{1, {KeyDown(VK_RIGHT)}}, {3, {KeyUp(VK_RIGHT), KeyDown(VK_RIGHT)}}, {5, {KeyDown(VK_ESCAPE)}}},
         4},
        {"held with auto-repeat fires once",
         {{1, {KeyDown(VK_RIGHT)}},
          {2, {Post{WM_KEYDOWN, VK_RIGHT, 0x40000001}}},
          {3, {Post{WM_KEYDOWN, VK_RIGHT, 0x40000001}}},
          {4, {Post{WM_KEYDOWN, VK_RIGHT, 0x40000001}}},
          {6, {KeyDown(VK_ESCAPE)}}},
         2},
        {"released and pressed on consecutive passes fires again",
         {{1, {KeyDown(VK_RIGHT)}}, {2, {KeyUp(VK_RIGHT)}}, {3, {KeyDown(VK_RIGHT)}}, {5, {KeyDown(VK_ESCAPE)}}},
         4},
        {"a key pressed with Alt held fires nothing",
         {{1, {Post{WM_SYSKEYDOWN, VK_RIGHT, 0x20000001}}}, {3, {KeyDown(VK_ESCAPE)}}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCard();
        EXPECT_EQ(Run(c.script), 0);
        EXPECT_EQ(currentPage, c.page);
    }
}

// A tap in each of three batches in a row, the clock standing still: the first
// starts a turn, the second ends it, the third starts the next one.
TEST_F(LoopTest, TapsInConsecutivePassesFireEach) {
    const vector<Post> tap = {KeyDown(VK_RIGHT), KeyUp(VK_RIGHT)};
    EXPECT_EQ(Run({{1, tap}, {2, tap}, {3, tap}, {4, {KeyDown(VK_ESCAPE)}}}, nullptr, 0), 0);
    // Only two of the three taps turn a page: 0 to 2, then the tap that ends the turn, then 2 to
    // 4. A lost second tap would leave the first turn still running when the third came.
    EXPECT_EQ(currentPage, 4);
    EXPECT_EQ(turnState, TURN_FORWARD);
}

TEST_F(LoopTest, MinimisedPassesDrawNothingButDoEverythingElse) {
    // Recorded by the swap callback, which runs before the messages of its step are posted. The
    // first entry is therefore true although that same step minimises the window.
    vector<bool> activeAtSwap;
    const int status = Run(
        {{1, {Post{WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0}, Post{WM_SIZE, SIZE_MINIMIZED, 0}}},
         {2, {KeyDown(VK_RIGHT)}},
         {4, {KeyUp(VK_RIGHT)}},
         {8, {KeyDown(VK_ESCAPE)}}},
        [&](int) { activeAtSwap.push_back(active); });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(LastFrameDrawn());
    // Minimised, the card waits; the key's passes present without drawing
    // (pressed, held, released, up), and then it waits again although the
    // turn the key started has not been drawn at all.
    EXPECT_EQ(Steps(), "SWSSSSWW");
    EXPECT_EQ(currentPage, 2);        // the commands still fire
    EXPECT_EQ(turnState, TURN_FORWARD);
    EXPECT_EQ(windowWidth, 0);        // the zero size arrived
    // Five entries for the five S in the steps: the first frame, then the four passes of the key
    // while minimised.
    EXPECT_EQ(activeAtSwap, (vector<bool>{true, false, false, false, false}));
}

TEST_F(LoopTest, RestoringAfterMinimisingDrawsAgain) {
    const int status =
        Run({{1, {Post{WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0}, Post{WM_SIZE, SIZE_MINIMIZED, 0}}},
             {3, {Post{WM_ACTIVATE, WA_ACTIVE, 0}, Post{WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480)}}},
             {4, {KeyDown(VK_ESCAPE)}}});
    EXPECT_EQ(status, 0);
    // The restore arrives during the wait at step 3 and causes the frame at step 4. Escape is
    // posted during that frame's swap, so its own pass is not presented and adds no letter.
    EXPECT_EQ(Steps(), "SWWS");
    EXPECT_TRUE(LastFrameDrawn());
    EXPECT_EQ(windowWidth, 640);
    EXPECT_EQ(windowHeight, 480);
}

TEST_F(LoopTest, AltEnterSwitchesAndKeepsTheBookTiltAndActivity) {
    // A copy of the globals at each swap, since after the run only their final values are left to
    // look at.
    struct Seen {
        bool tilted, active, fullscreen;
        int page;
    };
    vector<Seen> seen;
    const int status = Run(
        {{1, {Post{WM_RBUTTONUP, 0, 0}, KeyDown(VK_RIGHT)}},
         {4, {KeyUp(VK_RIGHT), Post{WM_SYSKEYDOWN, VK_MENU, 0x20000001}, Post{WM_SYSKEYDOWN, VK_RETURN, 0x20000001},
              Post{WM_SYSKEYUP, VK_RETURN, static_cast<LPARAM>(0xE0000001u)}}},
         {6, {KeyDown(VK_ESCAPE)}}},
        [&](int) { seen.push_back(Seen{tilted, active, fullscreen, currentPage}); });
    EXPECT_EQ(status, 0);
    // An ASSERT, because the lines below index the vector; it also shows that all six steps were
    // frames, so step numbers and swap numbers agree in this script.
    ASSERT_EQ(seen.size(), 6u);
    // Swap 4 is the last before the switch, swap 5 the first after it.
    EXPECT_FALSE(seen[3].fullscreen);
    EXPECT_TRUE(seen[4].fullscreen);
    EXPECT_TRUE(seen[4].tilted);
    EXPECT_TRUE(seen[4].active);
    EXPECT_EQ(seen[3].page, 2);
    EXPECT_EQ(seen[4].page, 2);
    EXPECT_EQ(pageCount, 5);  // loaded again into the new context, not twice over
    vector<string> windows = fake::CallsOf("CreateWindowExA");
    ASSERT_EQ(windows.size(), 2u);
    // The extended style 0x40000 is WS_EX_APPWINDOW, and 0x86000000 is WS_POPUP with the two
    // clipping styles: a window without a frame, placed at 0,0.
    EXPECT_EQ(windows[1], "CreateWindowExA ex=0x40000 style=0x86000000 0,0 640x480 \"Happy Birthday!\"");
    // The closing at the end restored the display mode and the cursor.
    EXPECT_EQ(fake::CursorCounter(), 0);
    EXPECT_FALSE(fake::DisplayModeChanged());
    EXPECT_EQ(fake::LiveContexts(), 0);
    EXPECT_EQ(fake::LiveWindows(), 0);
}

TEST_F(LoopTest, TenSwitchesInARowLeaveOneWindowAndOneContextEachTime) {
    std::map<int, vector<Post>> script;
    // 0xE0000001 has bits 31, 30 and 29 set: the key is released, was down, and Alt is held. Each
    // reopened window draws a frame at once, so steps 1 to 10 are all swaps and each of them
    // triggers one switch.
    for (int swap = 1; swap <= 10; ++swap) script[swap] = {Post{WM_SYSKEYUP, VK_RETURN, static_cast<LPARAM>(0xE0000001u)}};
    script[12] = {KeyDown(VK_ESCAPE)};
    // Sums the faults over all swaps, so a leak that exists only between two switches is caught
    // even if the closing at the end puts it right.
    int wrong = 0;
    const int status = Run(script, [&](int) {
        wrong += fake::LiveContexts() != 1 || fake::LiveWindows() != 1 || !fake::ClassRegistered();
        // ShowCursor keeps a counter, and the cursor shows while it is 0 or more. Fullscreen must
        // lower it exactly once; an unbalanced pair would drift further with every switch.
        wrong += fake::CursorCounter() != (fullscreen ? -1 : 0);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(wrong, 0);
    // Ten switches are an even number, so the card ends in a window as it began; with the first
    // opening that makes eleven windows.
    EXPECT_FALSE(fullscreen);
    EXPECT_EQ(fake::CallsOf("CreateWindowExA").size(), 11u);
    EXPECT_EQ(fake::CallsOf("MessageBoxA").size(), 0u) << CallsText();
    EXPECT_EQ(fake::LiveContexts(), 0);
    EXPECT_EQ(fake::CursorCounter(), 0);
    EXPECT_FALSE(fake::DisplayModeChanged());
}

TEST_F(LoopTest, ARefusedModeAnsweredYesGoesOnInAWindow) {
    const int status = Run({{1,
                             {Post{WM_SYSKEYUP, VK_RETURN, static_cast<LPARAM>(0xE0000001u)}}},
                            {3, {KeyDown(VK_ESCAPE)}}},
                           [](int swap) {
                               // The refusal is set up in the callback of swap 1, before the same
                               // step posts Alt+Enter, so it is in place when the switch is
                               // handled.
                               if (swap == 1) {
                                   fake::Fail("ChangeDisplaySettingsA");
                                   fake::AnswerMessageBox(IDYES);
                               }
                           });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(fullscreen);
    // The first window and the one opened after the refusal. Answering Yes falls back to a window,
    // so a single question is enough.
    EXPECT_EQ(fake::CallsOf("CreateWindowExA").size(), 2u);
    EXPECT_EQ(fake::CallsOf("MessageBoxA").size(), 1u);
}

using LoopDeathTest = LoopTest;

TEST_F(LoopDeathTest, AFailedReopeningEndsTheProcessWithStatusOne) {
    // In this style googletest starts the test program again for the child process instead of
    // going on from a fork of this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        const char* failing;
        int answer;
    };
    // An answer of 0 means that no reply is prepared for a message box; only the refused display
    // mode asks Yes or No.
    const Case cases[] = {
        {"no rendering context", "wglCreateContext", 0},
        {"mode refused, answered No", "ChangeDisplaySettingsA", IDNO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Run takes place in the child process, so its effects on the card's globals do not reach
        // this one. Only the exit status can be checked here, and the empty pattern accepts any
        // error output.
        EXPECT_EXIT(
            {
                Run({{1, {Post{WM_SYSKEYUP, VK_RETURN, static_cast<LPARAM>(0xE0000001u)}}}},
                    [&c](int swap) {
                        // Failing only from the first swap on lets the first window open normally.
                        // The error then meets the switch, where the process ends with status 1
                        // instead of CardMain returning it.
                        if (swap == 1) {
                            fake::Fail(c.failing);
                            if (c.answer) fake::AnswerMessageBox(c.answer);
                        }
                    });
                std::exit(0);  // the loop went on: wrong
            },
            ::testing::ExitedWithCode(1), "");
    }
}
