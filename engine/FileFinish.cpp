#include "engine/FileFinish.h"

#include "engine/HttpDate.h"
#include "platform/UserPrompt.h"

namespace {

const QString kAssembling = QStringLiteral("Download complete..Assembling file..");

} // namespace

FileFinish::FileFinish(Clock &clock, UserPrompt &prompt, Status status, Done done)
    : m_prompt(prompt), m_status(std::move(status)), m_done(std::move(done)),
      m_join(clock, [this](bool whole) { joined(whole); }),
      m_check([this](const SumCheck::Result &result) { summed(result); })
{}

void FileFinish::start(const Job &job)
{
    drop();
    m_job = job;
    m_running = true;
    // Cut first, so that the stamp of the assembly is the last change to the file. One that
    // keeps foreign bytes at its end is not complete.
    Result cut{Outcome::Holes};
    if (!PartFiles::FitLocalFile(job.LocalFile, job.Total, &cut.Error, &cut.Code)) {
        finish(cut);
        return;
    }
    if (job.SplitCount > 1) {
        // The end follows the last slice.
        m_join.start(newJoin(job));
        return;
    }
    joined(true);
}

void FileFinish::drop()
{
    m_join.drop();
    m_check.drop();
    m_running = false;
}

bool FileFinish::joinNow(const Job &job)
{
    return stamp(job, m_join.joinNow(*newJoin(job)));
}

std::unique_ptr<PartFiles::Joiner> FileFinish::newJoin(const Job &job)
{
    m_status(kAssembling);
    return std::make_unique<PartFiles::Joiner>(job.LocalFile, job.Splits, job.SplitCount, m_prompt);
}

bool FileFinish::stamp(const Job &job, bool whole)
{
    if (!whole)
        return false;
    if (!job.LastModified.isEmpty())
        HttpDate::SetFileTimeFromHttpDate(job.LocalFile, job.LastModified);
    m_status(kAssembling + QStringLiteral(": Done"));
    return true;
}

void FileFinish::joined(bool whole)
{
    if (m_job.SplitCount > 1 && !stamp(m_job, whole)) {
        finish({Outcome::Holes});
        return;
    }
    if (!m_job.Sum.isSet()) {
        finish({Outcome::Complete});
        return;
    }
    // Read on a thread of its own: a large file takes a while.
    m_check.start(m_job.LocalFile, m_job.Sum);
    m_status(FileSum::CheckingText(m_job.Sum)); // whoever hears it may drop the check
}

void FileFinish::summed(const SumCheck::Result &result)
{
    const FileSum::Verdict verdict =
        FileSum::Judge(m_job.Sum, result.Found, result.Error, m_job.LocalFile);
    m_status(verdict.Text);
    if (!m_running)
        return; // dropped by whoever heard it
    Result end{verdict.Match ? Outcome::Complete : Outcome::WrongSum};
    end.SumText = verdict.Text;
    finish(end);
}

void FileFinish::finish(const Result &result)
{
    m_running = false;
    m_done(result);
}
