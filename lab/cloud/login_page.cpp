/*
 * Builds two complete HTML pages as strings, with the style inline, so a page needs no further
 * request. Both put text from outside into the markup through the same escaping helper. Nothing is
 * kept between calls: what a login needs later travels in hidden fields of the form and comes back
 * with the post.
 */
#include "login_page.h"

#include <QString>

namespace {

std::string escaped(const std::string& text) {
  // Qt's escaping leaves the single quote alone, so it is replaced afterwards; done first, the &
  // of its entity would be escaped again. O'Neil becomes O&#39;Neil.
  return QString::fromStdString(text)
      .toHtmlEscaped()
      .replace(QLatin1Char('\''), "&#39;")
      .toStdString();
}

const char* const kStyle =
    "<style>"
    "body{font-family:sans-serif;background:#f2f4f7;margin:0}"
    "main{max-width:360px;margin:64px auto;background:#fff;padding:32px;border-radius:8px;"
    "box-shadow:0 2px 8px rgba(0,0,0,.15)}"
    "h1{font-size:22px;margin:0 0 8px}p{color:#444}"
    "label{display:block;margin:16px 0 4px}"
    "input[type=email],input[type=password]{width:100%;box-sizing:border-box;padding:8px}"
    ".buttons{margin-top:24px;display:flex;gap:8px;justify-content:flex-end}"
    ".error{color:#b00020}"
    "</style>";

}  // namespace

QByteArray loginPage(const std::vector<std::pair<std::string, std::string>>& carried,
                     const std::string& scope, const std::string& email, const std::string& error) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<title>Elvaro - Sign in</title>" +
      std::string(kStyle) +
      "</head><body><main>"
      "<h1>Sign in to Elvaro</h1>"
      "<p>Elvaro Assistant asks for access to your account (" +
      escaped(scope) + ").</p>";
  if (!error.empty()) {
    html += "<p class=\"error\" id=\"error\">" + escaped(error) + "</p>";
  }
  html += "<form method=\"post\" action=\"/oauth/authorize/\">";
  // Names and values are both escaped, since a quote in either would end its attribute early.
  // Order and duplicates are kept.
  for (const auto& [name, value] : carried) {
    html +=
        "<input type=\"hidden\" name=\"" + escaped(name) + "\" value=\"" + escaped(value) + "\">";
  }
  // Both buttons are called action, so the posted value tells them apart. Cancel skips validation
  // because the required e-mail field would otherwise block it while empty. The password field is
  // not refilled.
  html +=
      "<label for=\"email\">E-mail address</label>"
      "<input type=\"email\" id=\"email\" name=\"email\" autocomplete=\"username\" value=\"" +
      escaped(email) +
      "\" required>"
      "<label for=\"password\">Password</label>"
      "<input type=\"password\" id=\"password\" name=\"password\" "
      "autocomplete=\"current-password\">"
      "<div class=\"buttons\">"
      "<button type=\"submit\" name=\"action\" value=\"deny\" formnovalidate>Cancel</button>"
      "<button type=\"submit\" name=\"action\" value=\"approve\">Sign in</button>"
      "</div></form></main></body></html>\n";
  return QByteArray::fromStdString(html);
}

QByteArray loginErrorPage(const std::string& error, const std::string& description) {
  return QByteArray::fromStdString(
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<title>Elvaro - Error</title>" +
      std::string(kStyle) + "</head><body><main><h1>Error: " + escaped(error) + "</h1><p>" +
      escaped(description) + "</p></main></body></html>\n");
}
