/*
 * Makes the access token and judges a request's Host header, query token and cookies against
 * values fixed at construction. The constructor joins each host with the port, so hostAllowed
 * compares whole strings and a wrong port fails like a wrong name. The name cookieName builds goes
 * into cookie() and is looked for again by tokenGiven, so the two must stay in step.
 */
#include "serve/access_check.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>

namespace vexo::serve {
namespace {

// Compares without stopping at the first difference, so that the time taken tells nothing of how
// much of a guess was right.
bool sameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    difference = static_cast<unsigned char>(difference | (a[i] ^ b[i]));
  return difference == 0;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string randomToken() {
  std::random_device source;  // /dev/urandom
  std::string token;
  for (int i = 0; i < 4; ++i) {
    // Eight hex digits and the closing zero. The padding keeps the token at 32 digits: 0x2a gives
    // "0000002a".
    std::array<char, 9> word{};
    std::snprintf(word.data(), word.size(), "%08x", source());
    token += word.data();
  }
  return token;
}

AccessCheck::AccessCheck(std::string token, std::vector<std::string> hosts, int port)
    : token_(std::move(token)), port_(port) {
  for (const std::string& host : hosts) {
    const bool v6 = host.find(':') != std::string::npos;
    hosts_.push_back((v6 ? "[" + host + "]" : host) + ":" + std::to_string(port));
  }
}

std::string AccessCheck::cookieName() const { return "vexobook_" + std::to_string(port_); }

std::string AccessCheck::cookie() const {
  return cookieName() + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict";
}

bool AccessCheck::hostAllowed(std::string_view host) const {
  return std::any_of(hosts_.begin(), hosts_.end(), [&](const std::string& allowed) {
    if (allowed.size() != host.size()) return false;
    return std::equal(allowed.begin(), allowed.end(), host.begin(), [](char a, char b) {
      // Only the request's side is lowered: "LOCALHOST:8080" matches "localhost:8080", but a host
      // given to the constructor with capitals would match nothing.
      return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
    });
  });
}

bool AccessCheck::tokenGiven(const std::optional<std::string>& fromQuery,
                             std::string_view cookies) const {
  if (fromQuery && sameText(*fromQuery, token_)) return true;
  const std::string name = cookieName();
  while (!cookies.empty()) {
    const std::size_t end = cookies.find(';');
    const std::string_view pair = trimmed(cookies.substr(0, end));
    const std::size_t equals = pair.find('=');
    // A wrong query token or a cookie of this name with another value does not end the search; a
    // later pair may still match.
    if (equals != std::string_view::npos && pair.substr(0, equals) == name &&
        sameText(pair.substr(equals + 1), token_))
      return true;
    if (end == std::string_view::npos) break;
    cookies.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace vexo::serve
