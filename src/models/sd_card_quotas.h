#pragma once

#include <QString>
#include <array>

// One write of the camera's storage quotas, in megabytes, as setSDCardQuotas takes it.
struct QuotaWrite {
  qint64 total = 0;
  qint64 record = 0;
  qint64 picture = 0;
  qint64 aiPicture = 0;

  bool operator==(const QuotaWrite&) const = default;
};

// How the SD card formatter divides a formatted card, in GB: the quota the user leaves free for
// the Elvaro agent, and the rest among the camera's three recording areas: a quarter each to
// snapshots and smart snapshots, what remains to video.
struct SDCardQuotaPlan {
  qint64 total = 0;
  qint64 elvaro = 0;
  qint64 video = 0;
  qint64 snapshot = 0;
  qint64 smartSnapshot = 0;

  // Half the card for Elvaro, of a card of `totalMegabytes`; never refused, however small.
  static SDCardQuotaPlan proposed(qint64 totalMegabytes);

  // Takes the Elvaro quota as the user typed it: a text that is not a number leaves the last
  // number that was. Answers whether the plan can be written: Elvaro 1 GB to the whole card, and
  // at least 4 GB left for the three areas. A plan that cannot has the three areas at 0.
  bool takeElvaroQuota(const QString& text);

  // The two writes, in the order they are sent. The first gives the Elvaro quota to the AI
  // picture area along with the smart snapshot quota; the second gives that area its own share,
  // and what none of the four covers is Elvaro's.
  std::array<QuotaWrite, 2> writes() const;

  bool operator==(const SDCardQuotaPlan&) const = default;

 private:
  bool divideRest();
};
