#pragma once

#include <QList>
#include <QtGlobal>

#include "models/commons.h"

// The order of the Local list: numeric for four-part dotted addresses, otherwise by character
// code. Negative, zero or positive like a three-way comparison.
int compareDeviceAddresses(const Device& a, const Device& b);

// The devices in the list's order. Each address is read once, and the sort is stable, so that it
// stays sound even where the mixed numeric and textual order is not transitive.
QList<Device> sortedByAddress(const QList<Device>& devices);

// Reads that overlap, of which only the newest counts: an answer older than one already taken,
// or than a dismissal, is dropped.
class LatestAnswers {
 public:
  // A number for a new read.
  quint64 start() { return ++started_; }
  // Every read started so far is too old from now on.
  void dismissAll() { taken_ = started_ = started_ + 1; }
  // Whether the answer of this read is to be taken; taking it makes older ones too old.
  bool take(quint64 read);

 private:
  quint64 started_ = 0;
  quint64 taken_ = 0;
};
