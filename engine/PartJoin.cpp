/*
 * Runs a joiner one Step per firing of a one-shot timer, re-armed at zero delay while Step answers
 * Going, whereas joinNow loops over the caller's own joiner and touches neither m_joiner nor the
 * timer.
 */
#include "engine/PartJoin.h"

#include "engine/Clock.h"

PartJoin::PartJoin(Clock &clock, Finished finished)
    : m_finished(std::move(finished)),
      m_next(clock.makeTimer(Clock::Repeat::Once, [this] { step(); }))
{}

PartJoin::~PartJoin() = default;

void PartJoin::start(std::unique_ptr<PartFiles::Joiner> joiner)
{
    drop();
    m_joiner = std::move(joiner);
    m_next->start(0);
}

void PartJoin::drop()
{
    m_next->stop();
    m_joiner.reset();
}

bool PartJoin::joinNow(PartFiles::Joiner &joiner) const
{
    PartFiles::Joiner::State state;
    while ((state = joiner.Step(m_slice)) == PartFiles::Joiner::State::Going) {
    }
    return state == PartFiles::Joiner::State::Whole;
}

void PartJoin::step()
{
    if (!m_joiner)
        return;
    const PartFiles::Joiner::State state = m_joiner->Step(m_slice);
    if (state == PartFiles::Joiner::State::Going) {
        m_next->start(0);
        return;
    }
    // Freed before the callback, so running() is already false there and m_finished can start
    // another join.
    m_joiner.reset();
    m_finished(state == PartFiles::Joiner::State::Whole);
}
