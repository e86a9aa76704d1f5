// The count of a test driver's checks and the line that closes its run,
// "N passed, N failed" alone on a line, for the reader of the test's log
// (ctest shows a failed test's output), with the driver's exit status to
// match: CTest judges the test by that status.  Every driver keeps one.
#pragma once

#include <iostream>
#include <string>
#include <vector>

class Tally {
public:
    // Counts a check; returns whether it passed.
    bool count(bool passed)
    {
        ++(passed ? passed_ : failed_);
        return passed;
    }

    // Counts the check WHAT, whose FAULTS (none when it passed) are listed
    // under a line "ok   WHAT" or "FAIL WHAT"; returns whether it passed.
    bool check(const std::string &what, const std::vector<std::string> &faults)
    {
        std::cout << (faults.empty() ? "ok   " : "FAIL ") << what << "\n";
        for (const std::string &fault : faults)
            std::cout << "  " << fault << "\n";
        return count(faults.empty());
    }

    long passed() const { return passed_; }
    long failed() const { return failed_; }

    // Prints the closing line; returns the exit status, 0 when no check failed.
    int close() const
    {
        std::cout << passed_ << " passed, " << failed_ << " failed" << std::endl;
        return failed_ == 0 ? 0 : 1;
    }

private:
    long passed_ = 0, failed_ = 0;
};

// The exit status of a test that cannot run here, which its CMakeLists.txt
// gives ctest as the test's SKIP_RETURN_CODE.
constexpr int skip_status = 77;

// Says why the test is skipped, on a line "skipped: WHY" (./dev test lists
// each such line of a test above its closing line); returns skip_status.
inline int skip(const std::string &why)
{
    std::cout << "skipped: " << why << std::endl;
    return skip_status;
}
