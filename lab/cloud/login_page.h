#pragma once

#include <QByteArray>
#include <string>
#include <utility>
#include <vector>

// The pages a person sees in the browser during a login.

// The sign-in form. `carried` are the authorization request's parameters, sent back unchanged
// with the form; `email` refills the field after a failed attempt, `error` explains it.
QByteArray loginPage(const std::vector<std::pair<std::string, std::string>>& carried,
                     const std::string& scope, const std::string& email, const std::string& error);

// A request that cannot be sent back to the application (unknown client, wrong redirect URI).
QByteArray loginErrorPage(const std::string& error, const std::string& description);
