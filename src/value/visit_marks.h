// VisitMarks: the visited set of one walk over pairs, kept as a mark in each
// pair rather than in a hash set. The marks are cleared when the set goes
// away, so a pair reached by a walk must stay alive until then (the walks
// keep their roots). Walks do not nest: one set is live at a time per thread.
#pragma once

#include "value/pair.h"

#include <cassert>
#include <vector>

namespace vorl::value {

class VisitMarks {
public:
    VisitMarks()
    {
        assert(!live());
        live() = true;
    }
    ~VisitMarks()
    {
        for (Pair* pair : m_marked)
            pair->set_visit_mark(false);
        live() = false;
    }
    VisitMarks(VisitMarks const&) = delete;
    VisitMarks& operator=(VisitMarks const&) = delete;

    // Marks [pair]; false when it was marked already.
    bool mark(Pair& pair)
    {
        if (pair.visit_marked())
            return false;
        pair.set_visit_mark(true);
        m_marked.push_back(&pair);
        return true;
    }

private:
    static bool& live()
    {
        thread_local bool active = false;
        return active;
    }

    std::vector<Pair*> m_marked;
};

} // namespace vorl::value
