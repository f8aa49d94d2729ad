// The user details answer of the sign-in provider (users/show, users/lookup).
#include "fuzz_common.h"
#include "TwitterClient.h"

FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto users = oauth::TwitterClient::parseUsers(fuzzBytes(data, size));
    (void)users;
    return 0;
}
