// bookshot_support.h - running the built bookshot from a test.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <string>

// A path in the test's temporary folder, unique to this process.
inline std::string BookshotTempPath(const std::string& prefix, const std::string& name) {
    return ::testing::TempDir() + prefix + std::to_string(getpid()) + "_" + name;
}

// Runs bookshot (BOOKSHOT_PATH) with the arguments; stdout is dropped and stderr
// goes to stderrPath. The exit status, or -1 when it did not exit normally.
inline int RunBookshot(const std::string& arguments, const std::string& stderrPath = "/dev/null") {
    const std::string command = std::string(BOOKSHOT_PATH) + " " + arguments + " >/dev/null 2>" + stderrPath;
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One named command line and the exit status it must give.
struct ArgumentCase {
    const char* name;
    const char* arguments;  // "OUT" stands for a file name in the temporary folder
    int exitCode;
};

// Failures name the case rather than dumping its bytes.
inline void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }
