#pragma once
// The score server's reply to a registration: a first line with the result code and,
// optionally, a second line with the current version number and a third, "proof <path>",
// where a server that replays proofs of scores takes this one's; anything after that is
// ignored. A reply that does not begin so is no answer of the score server at all (an
// empty body, a captive portal's web page, compressed bytes, a cut-off answer).
#include <cstdint>
#include <string>
#include <string_view>

namespace zavelle::online {

struct RegistrationReply {
    static constexpr std::size_t kTextLimit = 255;

    std::int32_t code = 0;
    std::int32_t version = 0;  // the number after the first LF; 0 when there is no LF
    std::string text;          // the trimmed reply, its first 255 characters
    std::string proofPath;     // from "proof <path>" on the third line; empty without one
};

// A path a proof may be posted to: "/" and then letters, digits and - _ . / only, no "..",
// at most 200 characters (the server's own; never a URL of another host).
bool isProofPath(std::string_view path);

// The server's answer to a posted proof: a line "verified", or "refused <reason>"; a server
// may name what kind of refusal it is on a second line, "kind <word>" (the word of letters,
// at most 32), which the game turns into words of its own language.
struct ProofAnswer {
    bool answered = false;  // the answer was one of the two
    bool verified = false;
    std::string reason;     // after "refused ", its first 255 characters
    std::string kind;       // from "kind <word>"; empty without one
};
ProofAnswer readProofAnswer(std::string_view reply);

// The reply's text ends at its first NUL and is trimmed of blanks, tabs, CR and LF at both
// ends. It holds a result when its first line is one decimal number (an optional sign and
// digits, blanks or tabs around it); the number saturates at the 32-bit limits. False, and
// `out` untouched, when it holds none.
bool readRegistrationReply(std::string_view reply, RegistrationReply& out);

}  // namespace zavelle::online
