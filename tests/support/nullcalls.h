// Whole-program tests fail when a call of the running program ends in a null method of a real provider (a method
// the provider does not override does nothing). The few that stay allowed belong to behaviour still to be built.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/core/services.h"

inline const std::vector<std::string>& AllowedNullServiceCalls() {
  // Empty: every call of the running program reaches a provider that does the work.
  static const std::vector<std::string> allowed = {};
  return allowed;
}

inline bool NullServiceCallAllowed(const std::string& method) {
  const auto& allowed = AllowedNullServiceCalls();
  return std::find(allowed.begin(), allowed.end(), method) != allowed.end();
}

// The null methods of real providers that the program called and may not have.
inline std::vector<std::string> UnexpectedNullServiceCalls() {
  std::vector<std::string> found;
  for (const NullServiceCall& call : NullServiceCalls())
    if (call.realProvider && !NullServiceCallAllowed(call.method)) found.push_back(call.method);
  return found;
}

inline void ExpectNoNullServiceCalls() {
  for (const std::string& method : UnexpectedNullServiceCalls())
    ADD_FAILURE() << "the program called " << method << ", which its provider does not override";
}

// The names a "Null service calls:" line of the log lists for real providers that are not allowed ("none" lists
// nothing; a name followed by "(no provider)" was called on a null provider).
inline std::vector<std::string> UnexpectedNullCallsInLog(const std::string& log) {
  std::vector<std::string> found;
  const std::string head = "Null service calls:";
  for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + head.size())) {
    const size_t from = at + head.size();
    const size_t end = std::min(log.find(":  Date:", from), log.find('\n', from));
    std::vector<std::string> words;
    for (size_t i = from; i < end && i < log.size();) {
      const size_t j = std::min(log.find(' ', i), end);
      if (j > i) words.push_back(log.substr(i, j - i));
      i = j + 1;
    }
    for (size_t w = 0; w < words.size(); ++w) {
      if (words[w] == "none") continue;
      if (w + 1 < words.size() && words[w + 1] == "(no") {
        w += 2;
        continue;
      }
      if (!NullServiceCallAllowed(words[w])) found.push_back(words[w]);
    }
  }
  return found;
}
