#pragma once
#include <iosfwd>

namespace store {

enum class Build { KD, Sunduk };

// Everything in which the two programs differ, apart from the store adapter itself.
struct BuildTraits {
    Build build;
    const char* programName;  // "DeskSundukKD" / "DeskSunduk"
    const char* title;        // application title, window and error box caption
    int textWidth;            // characters kept by a Text column
    bool hasBatchMode;        // commands silence handlers and bound controls
    bool importInserts;       // import handlers insert and post (else append)
    bool dayCountDateFilters; // DATE filter values are day counts (else d.m.y dates)
    bool zeroDefaultsWhenSwitchOff;  // new rows get 0 (else empty) with the switch off
    bool clearReopensStore;   // clearing empties by statement, compacts, reopens, primes

    static const BuildTraits& KD();
    static const BuildTraits& Sunduk();
    bool isKD() const { return build == Build::KD; }
};

// Writes the program's name: tests that run once per build are told apart by it.
void PrintTo(const BuildTraits* traits, std::ostream* os);

}  // namespace store
