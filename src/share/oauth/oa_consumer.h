// OAConsumer: who the application is to an OAuth service provider: the consumer key and
// secret it was issued. Signed requests share one.
//
// A value; copies are independent.
#pragma once

#include <string>
#include <utility>

class OAConsumer {
public:
    OAConsumer(std::string key, std::string secret) : key_(std::move(key)), secret_(std::move(secret)) {}

    const std::string& key() const { return key_; }
    void setKey(std::string key) { key_ = std::move(key); }
    const std::string& secret() const { return secret_; }
    void setSecret(std::string secret) { secret_ = std::move(secret); }

private:
    std::string key_;
    std::string secret_;
};
