// The screen of a session with the default simulated 16C950 at 2f8: address
// typed at the prompt, one key, then q.
#pragma once

namespace vexo::regdump::test {

inline constexpr char kBanner[] =
    "REGDUMP.exe : Dump 950 registers from within win9x. \n"
    "  (Needs portvx.vxd)\n"
    "Use with caution alongside 950 driver - reads and writes ACR!\n\n";

inline constexpr char kPrompt[] = "Enter base I/O address of COM port (hex): ";

inline constexpr char kKeyPrompt2f8[] = "\nbase address = 2f8\nPress a key to read registers, q to quit\n";

inline constexpr char kSimulatedDump[] =
    "RHR : 00\tEFR   : 10\tASR : 80\tACR : c0\n"
    "IER : 00\tXON1  : 11\tRFL : 00\tCPR : 20\n"
    "ISR : c1\tXON2  : 11\tTFL : 00\tTCR : 00\n"
    "LCR : 03\tXOFF1 : 13\t\t\tCKS : 00\n"
    "MCR : 0b\tXOFF2 : 13\t\t\tTTL : 10 (16)\n"
    "LSR : 60\t\t\t\t\tRTL : 60 (96)\n"
    "MSR : b0\tDLL   : 0c\t\t\tFCL : 20 (32)\n"
    "SPR : 00\tDLM   : 00\t\t\tFCH : 80 (128)\n"
    "\t\t\t\t\t\tID  : 16c950b\n"
    "FCR : 81 (RFC)\t\t\t\t\tNMR : 00\n"
    "\t\t\t\t\t\tMDM : 00\n"
    "\t\t\t\t\t\tGDS : 01\n";

}  // namespace vexo::regdump::test
