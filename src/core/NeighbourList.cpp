/*
 * Picks, at run time, the form in which neighbour lists are read. g_form starts as the best one
 * the processor supports, Use can replace it, and the untemplated Read looks it up on each call
 * and passes on to the matching template.
 */
#include "core/NeighbourList.h"

#include <atomic>

namespace {

using Form = NeighbourList::Form;

bool CpuHasAvx2() {
#ifdef QUORIMAP_NEIGHBOUR_BLOCKS
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2");
#else
    return false;
#endif
}

Form BestForm() {
    return CpuHasAvx2() ? Form::Avx2Blocks : Form::Words;
}

std::atomic<Form> g_form{BestForm()};

#ifdef QUORIMAP_NEIGHBOUR_BLOCKS
// Built for AVX2, also with BMI's bit instructions, like the quick path's run of lines.
[[gnu::target("avx2,bmi,bmi2")]] NeighbourList::Stop
ReadInAvx2Blocks(NeighbourList& list, const char*& p, const char* e, NeighbourList::Slots& slots) {
    return list.Read<Form::Avx2Blocks>(p, e, slots);
}
#endif

} // namespace

bool NeighbourList::Available(Form form) {
    switch (form) {
    case Form::Plain:
    case Form::Words:
        return true;
    case Form::Avx2Blocks:
        return CpuHasAvx2();
    }
    return false;
}

void NeighbourList::Use(Form form) {
    // A form the processor lacks is ignored, and the current one stays.
    if (Available(form))
        g_form.store(form, std::memory_order_relaxed);
}

NeighbourList::Form NeighbourList::InUse() {
    return g_form.load(std::memory_order_relaxed);
}

NeighbourList::Stop NeighbourList::Read(const char*& p, const char* e, Slots& slots) {
    // The forms keep a token in progress in the same members, so the form may even change between
    // two pieces of a list.
    switch (InUse()) {
    case Form::Plain:
        return Read<Form::Plain>(p, e, slots);
#ifdef QUORIMAP_NEIGHBOUR_BLOCKS
    case Form::Avx2Blocks:
        return ReadInAvx2Blocks(*this, p, e, slots);
#endif
    default:
        return Read<Form::Words>(p, e, slots);
    }
}
