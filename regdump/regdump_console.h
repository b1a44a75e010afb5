// The regdump console: banner, base address from the command line or a
// prompt, the key loop and the register table.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "regdump/uart_register_driver.h"

namespace vexo::regdump {

// Exit codes of RunRegdump.
constexpr int kExitOk = 0;
constexpr int kExitOpenFailed = 1;
constexpr int kExitReadFailed = 2;

// Returns the next key (0-255), or a negative value at end of input.
using KeyReader = std::function<int()>;

// Base address from a command-line argument: hexadecimal as by strtoul with
// base 16, low 16 bits.
std::uint16_t ParseBaseAddressArgument(const std::string& arg);

// Prints the prompt and reads a hexadecimal number as scanf("%x") does; the
// rest of the input line (the Enter) is consumed. 0 when no number is read.
std::uint16_t GetBaseAddress(std::istream& in, std::ostream& out);

// Prints the register table of one answer.
void PrintRegisters(const UartRegisterRecord& answer, std::ostream& out);

// Requests the registers and prints them; false (after the message) when the
// request fails.
bool ReadRegs(UartRegisterDriver& driver, std::uint16_t base, std::ostream& out);

// The program: args are the command-line arguments after the program name.
// Keys come from read_key, or from `in` when it is empty. The loop also ends
// at end of input. Returns kExitOk, kExitOpenFailed or, when any request
// failed, kExitReadFailed.
int RunRegdump(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               UartRegisterDriver& driver, const KeyReader& read_key = {});

}  // namespace vexo::regdump
