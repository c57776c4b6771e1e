// The captured rounds as the experiment file writes them, and the cache that spares a save the
// formatting of every round that is unchanged since the last save.
//
// A round is first turned into its code: the exact sequence of writer calls its text is made of,
// each with its values, as compact bytes. Coding only reads the records, so it is the part done
// under the document lock; the text is formatted from the code afterwards, without the lock.
// Equal codes give equal text, so a round whose code equals the cached one reuses the cached text.
// The code is built from the records every time: a change made to a round by any code path,
// whatever field it touches, changes the code and the round is formatted again. Objective names
// depend on a table outside the document and go into the code as the text written.
#pragma once

#include "RoundInfo.h"

#include "win/ThreadSafety.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CRoundTextCache {
public:
    // The codes of the rounds that differ from the cache; taken under the document lock.
    struct Changes {
        std::size_t roundCount = 0;
        std::vector<std::pair<std::size_t, std::string>> codes;
    };

    // Held for the whole of a save that uses this cache.
    win::Mutex& Mutex() TEVOK_RETURN_CAPABILITY(m_mutex) { return m_mutex; }

    // Forgets every text when what the text depends on besides the records (the time zone that
    // capture times are written in) is not what it was when the texts were made.
    void CheckContext() TEVOK_REQUIRES(m_mutex);
    // Codes every round and keeps those that differ from the cache. The caller holds the lock.
    Changes Collect(const CRoundInfoArray& rounds, int nosepieceType) const TEVOK_REQUIRES(m_mutex);
    // Formats the changed rounds and takes them in; afterwards the cache holds `roundCount` rounds.
    // False when a round could not be formatted; that round is then formatted again next time.
    bool Apply(Changes changes) TEVOK_REQUIRES(m_mutex);

    std::size_t GetSize() const TEVOK_REQUIRES(m_mutex) { return m_rounds.size(); }
    const std::string& GetText(std::size_t round) const TEVOK_REQUIRES(m_mutex) { return m_rounds[round].text; }

    // The text of one round's code, as the experiment file holds it.
    static bool FormatRound(std::string_view code, std::string& text);

private:
    struct Entry {
        std::string code;
        std::string text;
    };

    mutable win::Mutex m_mutex;
    std::string m_context TEVOK_GUARDED_BY(m_mutex);
    std::vector<Entry> m_rounds TEVOK_GUARDED_BY(m_mutex);
};
