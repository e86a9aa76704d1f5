// The failures of a comparison with the reference scanner, input after
// input, for both differential drivers: the first failing input is saved
// for replay and the first five are shown, each with what differs; the run
// closes with Tally's line.
#pragma once

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "harness.hpp"
#include "tally.hpp"

class Differences {
public:
    // NAME names the inputs in the messages ("NAME input 3"); SAVE_AS is
    // where the first failing one goes, its own file for each run, since
    // CTest runs them side by side in one directory.
    Differences(std::string name, std::string save_as)
        : name_(std::move(name)), save_as_(std::move(save_as))
    {
    }

    // Counts the comparison on INPUT, whose FAULTS (none when it passed)
    // say what differs; returns whether it passed.
    bool check(const std::string &input, const std::vector<std::string> &faults)
    {
        long number = tally_.passed() + tally_.failed();
        if (tally_.count(faults.empty()))
            return true;
        if (tally_.failed() == 1)
            std::ofstream(save_as_, std::ios::binary) << input;
        if (tally_.failed() > shown)
            return false;
        std::cout << "FAIL " << name_ << " input " << number << ": " << input.size() << " bytes"
                  << (tally_.failed() == 1 ? ", saved as " + save_as_ : std::string()) << "\n";
        if (input.size() <= shown_input)
            std::cout << "  input: " << harness::show(input) << "\n";
        for (const std::string &fault : faults)
            std::cout << "  " << fault << "\n";
        return false;
    }

    long failed() const { return tally_.failed(); }
    int close() const { return tally_.close(); }

    static constexpr long shown = 5;           // failures shown in full
    static constexpr size_t shown_input = 3000; // the longest input shown byte by byte

private:
    std::string name_, save_as_;
    Tally tally_;
};
