#include "engine/PartJoin.h"

#include "engine/Clock.h"
#include "engine/HttpDate.h"
#include "platform/UserPrompt.h"

namespace {

const QString kAssembling = QStringLiteral("Download complete..Assembling file..");

} // namespace

PartJoin::PartJoin(Clock &clock, UserPrompt &prompt, Status status, Finished finished)
    : m_prompt(prompt), m_status(std::move(status)), m_finished(std::move(finished)),
      m_next(clock.makeTimer(Clock::Repeat::Once, [this] { step(); }))
{}

PartJoin::~PartJoin() = default;

std::unique_ptr<PartFiles::Joiner> PartJoin::make(const Parts &parts) const
{
    m_status(kAssembling);
    return std::make_unique<PartFiles::Joiner>(parts.LocalFile, parts.Splits, parts.Count,
                                               m_prompt);
}

bool PartJoin::finish(bool whole, const Parts &parts) const
{
    if (!whole)
        return false;
    HttpDate::SetFileTimeFromHttpDate(parts.LocalFile, parts.LastModified);
    m_status(kAssembling + QStringLiteral(": Done"));
    return true;
}

void PartJoin::start(const Parts &parts)
{
    drop();
    m_parts = parts;
    m_joiner = make(parts);
    m_next->start(0);
}

void PartJoin::drop()
{
    m_next->stop();
    m_joiner.reset();
}

bool PartJoin::joinNow(const Parts &parts) const
{
    const std::unique_ptr<PartFiles::Joiner> joiner = make(parts);
    PartFiles::Joiner::State state;
    while ((state = joiner->Step(m_slice)) == PartFiles::Joiner::State::Going) {
    }
    return finish(state == PartFiles::Joiner::State::Whole, parts);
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
    m_joiner.reset();
    m_finished(finish(state == PartFiles::Joiner::State::Whole, m_parts));
}
