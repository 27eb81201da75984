#pragma once

#include <vector>

#include "core/NeighbourList.h"

// The neighbour reader's forms, for the tests that run each of them.
inline const char* FormName(NeighbourList::Form form) {
    switch (form) {
    case NeighbourList::Form::Plain:
        return "plain";
    case NeighbourList::Form::Words:
        return "words";
    case NeighbourList::Form::Avx2Blocks:
        return "avx2-blocks";
    }
    return "?";
}

// Every form this processor runs; the one in use is put back at the end of the test.
class EachNeighbourForm {
public:
    EachNeighbourForm() : m_default(NeighbourList::InUse()) {
        for (const auto form : {NeighbourList::Form::Plain, NeighbourList::Form::Words,
                                NeighbourList::Form::Avx2Blocks})
            if (NeighbourList::Available(form))
                m_forms.push_back(form);
    }
    ~EachNeighbourForm() { NeighbourList::Use(m_default); }
    EachNeighbourForm(const EachNeighbourForm&) = delete;
    EachNeighbourForm& operator=(const EachNeighbourForm&) = delete;
    const std::vector<NeighbourList::Form>& Forms() const { return m_forms; }

private:
    NeighbourList::Form m_default;
    std::vector<NeighbourList::Form> m_forms;
};
