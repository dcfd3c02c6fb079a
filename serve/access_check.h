// Who may use the server: a request must name the server by its own address in its Host header
// (a page of another site that has a name of its own resolve to 127.0.0.1 names that site instead),
// and carry the access token, in the address of the first visit and in a cookie after it. A page of
// another site cannot read the token, nor send the cookie, which is kept to this site.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::serve {

// A token of 128 random bits, in hex.
std::string randomToken();

class AccessCheck {
 public:
  // `hosts`: the addresses the server answers on, without the port ("127.0.0.1", "localhost",
  // "::1").
  AccessCheck(std::string token, std::vector<std::string> hosts, int port);

  const std::string& token() const { return token_; }
  // The cookie's name: a port of its own, since browsers share cookies between a host's ports.
  std::string cookieName() const;
  // The Set-Cookie header's value that keeps the token for later requests.
  std::string cookie() const;
  bool hostAllowed(std::string_view host) const;
  // The token given in the address (`fromQuery`, if any) or in the Cookie header.
  bool tokenGiven(const std::optional<std::string>& fromQuery, std::string_view cookies) const;

 private:
  std::string token_;
  std::vector<std::string> hosts_;  // "127.0.0.1:8080", "[::1]:8080"
  int port_;
};

}  // namespace vexo::serve
