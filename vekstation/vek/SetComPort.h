// The press port: the list of serial ports that can be opened now, and the
// port dialog "Set ComPort" without its form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vek {

class TMyRegistry;

class TComportList {
public:
    TComportList() { Scan(); }
    // Ports 1..16 in ascending order whose "COMn" is mapped and can be opened
    // exclusively now; each is closed at once, its line settings untouched.
    void Scan();
    int Count() const { return static_cast<int>(ports_.size()); }
    int32_t Port(int index) const { return ports_.at(static_cast<size_t>(index)); }

    static constexpr int kHighestPort = 16;
    // Whether "COMn" is mapped and can be opened exclusively now.
    static bool CanOpen(int number);

private:
    std::vector<int32_t> ports_;
};

// The dialog's model: created once at start (the list is scanned then).
class TSetComPort {
public:
    // Scans the ports, takes "ComPort" (1 when missing) and selects its
    // entry, or none when that port is not listed.
    explicit TSetComPort(const TMyRegistry& registry);

    // "COM 1", "COM 3", ...: the combo box's entries.
    const std::vector<std::string>& Entries() const { return entries_; }
    int Selected() const { return selected_; }
    void Select(int index);
    // OK: with an entry selected, Port becomes its number and "ComPort" is
    // written. (Cancel changes nothing.)
    void OK();

    // The chosen port; 0 or less means none.
    int32_t Port = 1;

private:
    const TMyRegistry& registry_;
    TComportList list_;
    std::vector<std::string> entries_;
    int selected_ = -1;
};

}  // namespace vek
