#include "models/sd_card_quotas.h"

namespace {
constexpr qint64 megabytesPerGB = 1024;
constexpr qint64 smallestRest = 4;
}  // namespace

SDCardQuotaPlan SDCardQuotaPlan::proposed(qint64 totalMegabytes) {
  SDCardQuotaPlan plan;
  plan.total = totalMegabytes / megabytesPerGB;
  plan.elvaro = plan.total / 2;
  static_cast<void>(plan.divideRest());
  return plan;
}

bool SDCardQuotaPlan::divideRest() {
  const qint64 rest = total - elvaro;
  snapshot = rest / 4;
  smartSnapshot = rest / 4;
  video = rest - 2 * (rest / 4);
  return rest >= smallestRest;
}

bool SDCardQuotaPlan::takeElvaroQuota(const QString& text) {
  bool parsed = false;
  const qint64 number = text.toLongLong(&parsed);
  if (parsed) {
    elvaro = number;
  }
  const bool inRange = elvaro >= 1 && elvaro <= total;
  const bool restLeft = divideRest();
  const bool valid = parsed && inRange && restLeft;
  if (!valid) {
    video = 0;
    snapshot = 0;
    smartSnapshot = 0;
  }
  return valid;
}

std::array<QuotaWrite, 2> SDCardQuotaPlan::writes() const {
  const auto write = [this](qint64 aiPicture) {
    return QuotaWrite{total * megabytesPerGB, video * megabytesPerGB, snapshot * megabytesPerGB,
                      aiPicture * megabytesPerGB};
  };
  return {write(total - video - snapshot), write(smartSnapshot)};
}
