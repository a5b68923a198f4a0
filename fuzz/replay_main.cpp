// Runs a fuzz target without libFuzzer: every file of the corpus folder, then deterministic
// mutations of them (bytes flipped, inserted, dropped, cut, pieces spliced), so that the suite
// exercises each parser on many broken inputs in every build.
//   fuzz_<name> CORPUS_FOLDER [MUTATIONS]
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <cstdint>
#include <cstdio>

// Feeds a fuzz target linked in from elsewhere through the entry point libFuzzer would call. The
// whole corpus is read into memory before the first run, because a mutation may splice in a piece
// of another seed. A target reports a broken rule by aborting the process, so the closing line and
// exit code 0 mean that no input did.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void runOne(const QByteArray& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.constData()),
                         static_cast<size_t>(input.size()));
}

// Takes its input by value, so the seed stays intact, and applies one to eight changes, each to
// the result of the one before.
QByteArray mutated(QByteArray input, const QList<QByteArray>& seeds, QRandomGenerator& random) {
  const int changes = 1 + int(random.bounded(8));
  for (int i = 0; i < changes; ++i) {
    // An empty input gets position 0, since there is no byte to choose; cases 1, 4 and 5 can still
    // grow it again.
    const qsizetype at = input.isEmpty() ? 0 : qsizetype(random.bounded(int(input.size())));
    switch (random.bounded(6)) {
      case 0:
        if (!input.isEmpty()) {
          input[at] = char(random.bounded(256));
        }
        break;
      case 1:
        input.insert(at, char(random.bounded(256)));
        break;
      case 2:
        input.remove(at, 1 + qsizetype(random.bounded(16)));
        break;
      case 3:
        input.truncate(at);
        break;
      case 4: {
        const QByteArray& other = seeds[qsizetype(random.bounded(int(seeds.size())))];
        // The added 1 lets the tail start at the very end, which inserts nothing, and keeps the
        // bound above zero for an empty seed.
        input.insert(at, other.mid(qsizetype(random.bounded(int(other.size()) + 1))));
        break;
      }
      default:
        input.insert(at, input.mid(at, 1 + qsizetype(random.bounded(64))));
        break;
    }
  }
  return input;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER [MUTATIONS]\n", argv[0]);
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  const int mutations = argc > 2 ? QByteArray(argv[2]).toInt() : 10000;
  QList<QByteArray> seeds;
  // Sorted by name because seeds are drawn by index: another order would give other mutations.
  for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
      return 2;
    }
    seeds.append(file.readAll());
  }
  if (seeds.isEmpty()) {
    std::fprintf(stderr, "no seeds in %s\n", argv[1]);
    return 2;
  }
  for (const QByteArray& seed : seeds) {
    runOne(seed);
  }
  // A fixed seed makes a failing run repeatable with the same corpus and count.
  QRandomGenerator random(20261214);
  for (int i = 0; i < mutations; ++i) {
    runOne(mutated(seeds[qsizetype(random.bounded(int(seeds.size())))], seeds, random));
  }
  std::printf("%lld seeds and %d mutations ran\n", static_cast<long long>(seeds.size()), mutations);
  return 0;
}
