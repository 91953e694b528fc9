#pragma once

#include <cstdint>

// The messages the test peer answers. The reply window is the test's own
// window, set with kSetReplyWindow.
namespace zv::platform::peer {

inline constexpr std::uint32_t kAdd = 0x500;              // result: wParam + lParam
inline constexpr std::uint32_t kSequence = 0x501;         // wParam: next number of a run 1, 2, 3...
inline constexpr std::uint32_t kSequenceState = 0x502;    // result: last number, -1 once one came out of order
inline constexpr std::uint32_t kEchoText = 0x503;         // wParam atom, lParam length: the text goes back
                                                          // with SendTextMessage; result: its length in
                                                          // characters, -lParam for atom 0, -1 for an unknown atom
inline constexpr std::uint32_t kEchoLParamText = 0x504;   // lParam atom: the text goes back with
                                                          // SendMessageWithTextInLParam and the same wParam;
                                                          // result: its length, -1 for atom 0 or an unknown atom
inline constexpr std::uint32_t kSetReplyWindow = 0x505;   // lParam: the reply window
inline constexpr std::uint32_t kAskBack = 0x506;          // posts kSequence 1 to the reply window, then sends
                                                          // kAdd(wParam, lParam) there; result: its result + 1000
inline constexpr std::uint32_t kDieWithoutReply = 0x507;  // the process ends without answering
inline constexpr std::uint32_t kDestroyWindow = 0x508;    // the window goes away; result: 77
inline constexpr std::uint32_t kQuit = 0x509;             // the loop ends, and with it the process

inline constexpr std::int64_t kDestroyedResult = 77;

}  // namespace zv::platform::peer
