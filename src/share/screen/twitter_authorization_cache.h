// TwitterAuthorizationCache: where the share screen keeps the Twitter access-token reply
// (the form-encoded body that holds the token and its secret) between launches: one item
// of the keychain, never the user defaults. A reply left in the user defaults under
// "authData" by an older version is moved into the keychain on the first read and removed
// there.
//
// The reader counts as logged in when the kept reply is longer than 2 characters.
//
// Main thread only.
#pragma once

#include <string>

class TwitterAuthorizationCache {
public:
    // The kept reply; "" when there is none.
    static std::string read();
    static void write(const std::string& reply);
    // Forgets the reply (logout).
    static void remove();
    static bool isLoggedIn() { return read().size() > 2; }
};
