/*
 * Runs the authorization-code flow over clients, codes and tokens held in the shared world_.
 * authorize() sets the login fields aside, has checkAuthorizeRequest() judge the rest, and answers
 * with an error, the login page, a denial or a redirect carrying a code from issueCode(). token()
 * authenticates the client, then trades a stored code or a refresh token for a new token pair. The
 * stored code joins the two endpoints: token() compares the exchange with what issueCode() wrote,
 * and adds the tokens it gave so that a second use can revoke them.
 */
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrl>
#include <set>
#include <variant>

#include "cloud_service.h"
#include "issued_secrets.h"
#include "login_page.h"
#include "service_answers.h"

// The OAuth endpoints: the authorization page with its login form, and the token endpoint.
using namespace answers;

namespace {

const std::set<std::string> kKnownScopes = {"ident", "read", "write"};
// Applies when a request names no scope. It passes through the same check as a scope that was
// sent, so each word here must also be in kKnownScopes.
const char* const kDefaultScope = "ident read write";

HttpResponse oauthError(int status, const std::string& error, const std::string& description) {
  HttpResponse response =
      jsonResponse(status, Json{{"error", error}, {"error_description", description}});
  response.setHeader("Cache-Control", "no-store");
  response.setHeader("Pragma", "no-cache");
  return response;
}

// Leaves only letters, digits and "-._~" as they are, so a value cannot end its parameter early:
// "a b&c" becomes "a%20b%26c".
std::string pct(const std::string& text) {
  return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
}

// The location goes into the header as given, so callers encode its values first, through
// withQuery(). The answer is not to be stored, because the address may carry a code.
HttpResponse redirectTo(const std::string& location) {
  HttpResponse response =
      htmlResponse(302, "<!DOCTYPE html><html><body>Redirecting.</body></html>\n");
  response.setHeader("Location", QByteArray::fromStdString(location));
  response.setHeader("Cache-Control", "no-store");
  return response;
}

// Encodes the values but not the names, which must already be fit for a URL.
std::string withQuery(const std::string& uri,
                      const std::vector<std::pair<std::string, std::string>>& parameters) {
  std::string result = uri;
  char separator = uri.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [name, value] : parameters) {
    result += separator + name + '=' + pct(value);
    separator = '&';
  }
  return result;
}

bool sameSecret(const std::string& a, const std::string& b) {
  // Constant time for equal lengths: the comparison does not tell how much of a guess was right.
  if (a.size() != b.size()) {
    return false;
  }
  // Collects the differing bits of all positions: equal bytes XOR to 0, and a bit once set stays
  // set. 'a' (0x61) against 'c' (0x63) leaves 0x02, so the result is false whatever follows.
  // Leaving the loop at the first difference would bring the timing hint back.
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

// Serves for both the challenge and the verifier. The lower bound of 43 is just the length of an
// S256 challenge: 32 hash bytes in base64 without padding.
bool validPkceText(const std::string& text) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._~-]{43,128}$"));
  return pattern.match(QString::fromStdString(text)).hasMatch();
}

// The client sends its challenge in the URL alphabet without "=", so the hash must be written the
// same way; with standard base64 the strings would differ in "+", "/" and the padding, and the
// exchange would fail.
std::string s256(const std::string& verifier) {
  return QCryptographicHash::hash(QByteArray::fromStdString(verifier), QCryptographicHash::Sha256)
      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
      .toStdString();
}

// What checkAuthorizeRequest() has accepted. It lives for one request; issueCode() copies into the
// stored code what the token endpoint needs later.
struct AuthorizeRequest {
  // Points into the world and is not owned; it is set in every request that the check returns as
  // accepted.
  const LabClient* client = nullptr;
  std::string redirectUri;
  // Tells a URI the client sent from one filled in from its registration. token() insists on
  // seeing the URI again only in the first case.
  bool redirectUriGiven = false;
  std::string state;
  // Kept apart from the text so that an empty state that was sent is still returned, and none is
  // made up when there was none.
  bool stateGiven = false;
  std::string scope;
  // Empty means the client asked without a challenge; token() then refuses a verifier.
  std::string codeChallenge;
  std::string codeChallengeMethod;
  Form parameters;  // what the login form carries on
};

// Checks an authorization request. Errors about the client or the redirect URI are shown to the
// person (never sent to an unverified address); the other errors go back to the client.
std::variant<HttpResponse, AuthorizeRequest> checkAuthorizeRequest(const CloudWorld& world,
                                                                   const Form& form) {
  AuthorizeRequest request;
  request.parameters = form;
  // A repeated client_id is refused along with an unknown one, since it would be unclear which
  // client's redirect URIs apply.
  if (form.count("client_id") != 1 || !world.findClient(form.value("client_id"))) {
    return htmlResponse(
        400, loginErrorPage("invalid_client", "The application asking for access is unknown."));
  }
  request.client = world.findClient(form.value("client_id"));
  // Tested ahead of the general search for repeated fields, because that one answers by redirect
  // and needs a single, verified URI.
  if (form.count("redirect_uri") > 1) {
    return htmlResponse(400, loginErrorPage("invalid_request", "Duplicate redirect URI."));
  }
  if (form.has("redirect_uri")) {
    request.redirectUri = form.value("redirect_uri");
    request.redirectUriGiven = true;
    const auto& allowed = request.client->redirectUris;
    if (std::find(allowed.begin(), allowed.end(), request.redirectUri) == allowed.end()) {
      return htmlResponse(400, loginErrorPage("invalid_request", "Mismatching redirect URI."));
    }
  } else if (request.client->redirectUris.size() == 1) {
    // The URI may be left out only when the client has exactly one registered, so there is nothing
    // to choose between.
    request.redirectUri = request.client->redirectUris.front();
  } else {
    return htmlResponse(400, loginErrorPage("invalid_request", "Missing redirect URI."));
  }
  // Read before fail() can run, so that its errors carry the state back. A state sent twice counts
  // as not given and is not echoed.
  request.stateGiven = form.count("state") == 1;
  request.state = form.value("state");

  // Usable only from here on: it redirects to request.redirectUri, which the steps above have
  // matched with the client's registration. It holds the request by reference and so sees its
  // current values.
  const auto fail = [&](const std::string& error, const std::string& description) {
    std::vector<std::pair<std::string, std::string>> parameters = {
        {"error", error}, {"error_description", description}};
    if (request.stateGiven) {
      parameters.emplace_back("state", request.state);
    }
    return redirectTo(withQuery(request.redirectUri, parameters));
  };
  if (const std::string repeated = form.repeated(); !repeated.empty()) {
    return fail("invalid_request", "Duplicate " + repeated + " parameter.");
  }
  if (!form.has("response_type")) {
    return fail("invalid_request", "Missing response_type parameter.");
  }
  if (form.value("response_type") != "code") {
    return fail("unsupported_response_type", "Only the code response type is supported.");
  }
  request.scope = form.has("scope") ? form.value("scope") : kDefaultScope;
  // One unknown word refuses the whole request; the scope is not cut down to its known part.
  const auto scopes = splitScope(request.scope);
  if (scopes.empty()) {
    return fail("invalid_scope", "Empty scope.");
  }
  for (const std::string& scope : scopes) {
    if (!kKnownScopes.count(scope)) {
      return fail("invalid_scope", "Unknown scope " + scope + ".");
    }
  }
  // A method alone would otherwise be ignored, and the client would believe its code bound to a
  // verifier.
  if (form.has("code_challenge_method") && !form.has("code_challenge")) {
    return fail("invalid_request", "Code challenge required.");
  }
  if (form.has("code_challenge")) {
    request.codeChallenge = form.value("code_challenge");
    // A challenge without a method counts as "plain", the default in the PKCE standard; the
    // verifier must then equal the challenge itself.
    request.codeChallengeMethod =
        form.has("code_challenge_method") ? form.value("code_challenge_method") : "plain";
    if (request.codeChallengeMethod != "S256" && request.codeChallengeMethod != "plain") {
      return fail("invalid_request", "Transform algorithm not supported.");
    }
    if (!validPkceText(request.codeChallenge)) {
      return fail("invalid_request", "Malformed code challenge.");
    }
  }
  return request;
}

// Expects a request that passed checkAuthorizeRequest(), as it follows the client pointer, and a
// person already approved by login or by the automatic option.
HttpResponse issueCode(CloudWorld& world, const AuthorizeRequest& request, const std::string& email,
                       qint64 lifetimeSeconds) {
  AuthorizationCode code;
  code.clientId = request.client->id;
  code.userEmail = email;
  code.redirectUri = request.redirectUri;
  code.redirectUriGiven = request.redirectUriGiven;
  code.codeChallenge = request.codeChallenge;
  code.codeChallengeMethod = request.codeChallengeMethod;
  code.scope = request.scope;
  // The lifetime is in seconds, the clock in milliseconds: 60 adds 60000. token() refuses the code
  // from that very millisecond on.
  code.expiresAtMs = nowMs() + lifetimeSeconds * 1000;
  std::string value;
  // Draws again while the value is taken; storing under an existing key would overwrite another
  // person's code.
  do {
    value = randomToken(30);
  } while (world.codes.count(value));
  world.codes[value] = code;
  recordIssuedSecret("code", value);
  std::vector<std::pair<std::string, std::string>> parameters = {{"code", value}};
  if (request.stateGiven) {
    parameters.emplace_back("state", request.state);
  }
  qCInfo(lc).noquote() << "login approved for" << QString::fromStdString(email);
  return redirectTo(withQuery(request.redirectUri, parameters));
}

// Ends the flow without touching the world. The client learns of the refusal by redirect, with its
// state, just as it would receive a code.
HttpResponse denied(const AuthorizeRequest& request) {
  std::vector<std::pair<std::string, std::string>> parameters = {
      {"error", "access_denied"}, {"error_description", "The user denied the request."}};
  if (request.stateGiven) {
    parameters.emplace_back("state", request.state);
  }
  return redirectTo(withQuery(request.redirectUri, parameters));
}

// The fields the login form sends back unchanged.
std::vector<std::pair<std::string, std::string>> carriedParameters(const Form& form) {
  std::vector<std::pair<std::string, std::string>> carried;
  // The POST is checked from scratch, so this list must name every field checkAuthorizeRequest()
  // reads. If code_challenge were missing, for one, a login through the form would give a code
  // without a challenge.
  for (const char* name : {"response_type", "client_id", "redirect_uri", "scope", "state",
                           "code_challenge", "code_challenge_method"}) {
    // A field that was absent stays absent, which keeps redirectUriGiven and stateGiven the same
    // on the POST as on the GET.
    if (form.has(name)) {
      carried.emplace_back(name, form.value(name));
    }
  }
  return carried;
}

}  // namespace

HttpResponse CloudService::authorize(const HttpRequest& request) {
  const bool posted = request.method == "POST";
  if (!posted && request.method != "GET") {
    return methodNotAllowed(request, "GET, POST");
  }
  // The first visit brings its fields in the URL, the submitted form in the body; a query on a
  // POST is not read.
  Form form = Form::parse(posted ? request.body : request.query);
  // Without the login fields, the check judges OAuth parameters alone, and the password is not
  // among the fields handed to the next login page.
  Form oauthFields;
  for (const auto& field : form.fields) {
    if (field.first != "email" && field.first != "password" && field.first != "action") {
      oauthFields.fields.push_back(field);
    }
  }
  // Runs for the POST too: nothing is remembered from the GET that showed the form.
  auto checked = checkAuthorizeRequest(world_, oauthFields);
  if (auto* error = std::get_if<HttpResponse>(&checked)) {
    return *error;
  }
  const AuthorizeRequest& authorization = std::get<AuthorizeRequest>(checked);
  const auto carried = carriedParameters(oauthFields);
  if (!posted) {
    // The automatic answers apply to the GET only, and denial wins when both options are set.
    if (options_.autoDeny) {
      return denied(authorization);
    }
    if (!options_.autoApprove.empty()) {
      if (!world_.findUser(options_.autoApprove)) {
        return htmlResponse(500, loginErrorPage("server_error", "The automatic user is unknown."));
      }
      return issueCode(world_, authorization, options_.autoApprove, options_.codeLifetimeSeconds);
    }
    return htmlResponse(200, loginPage(carried, authorization.scope, {}, {}));
  }
  // Comes before the password check, so that a person can refuse without logging in.
  if (form.value("action") == "deny") {
    return denied(authorization);
  }
  const std::string email = form.value("email");
  const LabUser* user = world_.findUser(email);
  // An unknown address and a wrong password get the same message, which does not reveal whether
  // the account exists. The form comes back with the OAuth fields, so another try continues the
  // same request.
  if (!user || !sameSecret(user->password, form.value("password"))) {
    qCInfo(lc).noquote() << "login refused";
    return htmlResponse(200, loginPage(carried, authorization.scope, email,
                                       "The e-mail address or the password is wrong."));
  }
  return issueCode(world_, authorization, user->email, options_.codeLifetimeSeconds);
}

HttpResponse CloudService::token(const HttpRequest& request) {
  if (request.method != "POST") {
    return methodNotAllowed(request, "POST");
  }
  const Form form = Form::parse(request.body);
  // Client authentication: HTTP Basic or the two form fields, not both.
  std::string clientId = form.value("client_id");
  std::string clientSecret = form.value("client_secret");
  const QByteArray authorization = request.header("Authorization");
  // The scheme name is matched in any case; "basic " is six characters long, hence the mid(6)
  // below.
  const bool basic = authorization.toLower().startsWith("basic ");
  if (basic) {
    if (form.has("client_secret")) {
      return oauthError(400, "invalid_request", "More than one client authentication method.");
    }
    const QByteArray decoded = QByteArray::fromBase64(authorization.mid(6).trimmed());
    // Splits at the first colon, then decodes each half. The order matters: "lab%3A1:s" is client
    // "lab:1" with secret "s", whereas decoding first would split inside the name. Without a colon
    // the secret is empty.
    const qsizetype colon = decoded.indexOf(':');
    clientId = QByteArray::fromPercentEncoding(decoded.left(colon)).toStdString();
    clientSecret = colon < 0
                       ? std::string()
                       : QByteArray::fromPercentEncoding(decoded.mid(colon + 1)).toStdString();
  }
  const LabClient* client = world_.findClient(clientId);
  // Unknown client and wrong secret share one answer. From here on, client is not null.
  if (!client || !sameSecret(client->secret, clientSecret)) {
    HttpResponse response = oauthError(401, "invalid_client", "Client authentication failed.");
    // The challenge header goes only to a client that tried the Authorization header.
    if (basic) {
      response.setHeader("WWW-Authenticate", "Basic realm=\"oauth\"");
    }
    return response;
  }
  if (const std::string repeated = form.repeated(); !repeated.empty()) {
    return oauthError(400, "invalid_request", "Duplicate " + repeated + " parameter.");
  }
  const std::string grantType = form.value("grant_type");
  if (grantType.empty()) {
    return oauthError(400, "invalid_request", "Missing grant type.");
  }

  // Shared end of both grants. A code passes its record, so that the new tokens are noted there; a
  // refresh passes null.
  const auto issueTokens = [&](const std::string& email, const std::string& scope,
                               AuthorizationCode* fromCode) {
    std::string access, refresh;
    do {
      access = randomToken(30);
    } while (world_.accessTokens.count(access));
    do {
      refresh = randomToken(30);
    } while (world_.refreshTokens.count(refresh));
    // The expiry is stored in milliseconds, while expires_in in the answer stays in seconds.
    world_.accessTokens[access] = {email, client->id, scope,
                                   nowMs() + options_.tokenLifetimeSeconds * 1000};
    // Remembers its access token, so that a refresh can remove the two together.
    world_.refreshTokens[refresh] = {email, client->id, scope, access};
    recordIssuedSecret("access_token", access);
    recordIssuedSecret("refresh_token", refresh);
    if (fromCode) {
      fromCode->accessTokens.push_back(access);
      fromCode->refreshTokens.push_back(refresh);
    }
    HttpResponse response = jsonResponse(200, Json{{"access_token", access},
                                                   {"expires_in", options_.tokenLifetimeSeconds},
                                                   {"token_type", "Bearer"},
                                                   {"scope", scope},
                                                   {"refresh_token", refresh}});
    response.setHeader("Cache-Control", "no-store");
    response.setHeader("Pragma", "no-cache");
    return response;
  };

  if (grantType == "authorization_code") {
    if (!form.has("code")) {
      return oauthError(400, "invalid_request", "Missing code parameter.");
    }
    const auto it = world_.codes.find(form.value("code"));
    // Another client's code is answered like an unknown one and stays usable for its owner.
    if (it == world_.codes.end() || it->second.clientId != client->id) {
      return oauthError(400, "invalid_grant", "Invalid code.");
    }
    // A reference, since the used flag and the token lists must change in the stored record.
    AuthorizationCode& code = it->second;
    // Stands before the expiry check, so that a second use revokes the tokens even when the code
    // has expired meanwhile.
    if (code.used) {
      // A replayed code may have been stolen: what it gave is taken back.
      for (const std::string& access : code.accessTokens) {
        world_.accessTokens.erase(access);
      }
      for (const std::string& refresh : code.refreshTokens) {
        world_.refreshTokens.erase(refresh);
      }
      qCInfo(lc).noquote() << "an authorization code was used twice; its tokens are revoked";
      return oauthError(400, "invalid_grant", "Invalid code.");
    }
    if (nowMs() >= code.expiresAtMs) {
      return oauthError(400, "invalid_grant", "Code expired.");
    }
    // A URI sent here must equal the stored one. Leaving it out is accepted only if the
    // authorization request left it out as well.
    if (form.has("redirect_uri") ? form.value("redirect_uri") != code.redirectUri
                                 : code.redirectUriGiven) {
      return oauthError(400, "invalid_grant", "Mismatching redirect URI.");
    }
    if (!code.codeChallenge.empty()) {
      if (!form.has("code_verifier")) {
        return oauthError(400, "invalid_request", "Code verifier required.");
      }
      const std::string verifier = form.value("code_verifier");
      recordIssuedSecret("code_verifier", verifier);
      const std::string derived = code.codeChallengeMethod == "S256" ? s256(verifier) : verifier;
      // With "plain", derived is the verifier itself. Neither this failure nor those above mark
      // the code as used, so the client may try again until it expires.
      if (!validPkceText(verifier) || !sameSecret(derived, code.codeChallenge)) {
        return oauthError(400, "invalid_grant", "Code verifier does not match.");
      }
    } else if (form.has("code_verifier")) {
      return oauthError(400, "invalid_grant", "No code challenge was given for this code.");
    }
    // Used codes stay in the map; erasing them would make a replay look like an unknown code, and
    // nothing would be revoked.
    code.used = true;
    return issueTokens(code.userEmail, code.scope, &code);
  }
  if (grantType == "refresh_token") {
    if (!form.has("refresh_token")) {
      return oauthError(400, "invalid_request", "Missing refresh token parameter.");
    }
    const auto it = world_.refreshTokens.find(form.value("refresh_token"));
    if (it == world_.refreshTokens.end() || it->second.clientId != client->id) {
      return oauthError(400, "invalid_grant", "Invalid refresh token.");
    }
    // A copy, because erasing the entry below destroys what the iterator points to, while its
    // values are still needed.
    const RefreshToken old = it->second;
    std::string scope = old.scope;
    if (form.has("scope")) {
      // A refresh may narrow the scope but not widen it: from "ident read", "read" is granted and
      // "write" refused. The new refresh token holds the narrowed scope, so the next refresh is
      // measured against that. All this precedes the erasing, so a refused scope leaves the old
      // pair working.
      for (const std::string& wanted : splitScope(form.value("scope"))) {
        if (!scopeHas(old.scope, wanted)) {
          return oauthError(400, "invalid_scope", "The scope exceeds the granted one.");
        }
      }
      scope = form.value("scope");
    }
    // Rotation: the old pair stops working.
    world_.refreshTokens.erase(it);
    world_.accessTokens.erase(old.accessToken);
    return issueTokens(old.userEmail, scope, nullptr);
  }
  return oauthError(400, "unsupported_grant_type", "Unsupported grant type.");
}
