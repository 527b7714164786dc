/*
 * Decodes a list of files one by one into a shared chunk queue, on a thread of its own. For each
 * source, run() obtains the gain, announces the source to the queue, decodes into it directly or
 * through a scaling sink, judges the outcome and then ends the source. Failures travel through the
 * queue, while damage that was survived collects under a lock for damage() to copy.
 */
#include "DecodingThread.h"

#include "EngineLog.h"
#include "GainBoard.h"
#include "PcmChunkQueue.h"
#include "PcmGain.h"
#include "SourceDecoder.h"
#include "Translation.h"

namespace {

CHAINWAVE_DECLARE_TR_FUNCTIONS(DecodingThread)

} // namespace

DecodingThread::DecodingThread(const LibAv& av, const PcmFormat& output, QList<Source> sources,
                               PcmChunkQueue& queue)
    : m_av(av)
    , m_output(output)
    , m_sources(std::move(sources))
    , m_queue(queue)
{}

DecodingThread::~DecodingThread()
{
    stop();
}

void DecodingThread::start()
{
    // Assigning to a std::thread that is still joinable terminates the program, so a repeated
    // start() does nothing.
    if (!m_thread.joinable())
        m_thread = std::thread(&DecodingThread::run, this);
}

void DecodingThread::stop()
{
    // The thread may be busy in the decoder, waiting on a board or held up by the queue. Each of
    // the three gets its own stop before the join, which could otherwise wait on a blocked thread.
    m_stop = true;
    m_stopRequest.request_stop();
    m_queue.stop();
    if (m_thread.joinable())
        m_thread.join();
}

QList<DecodingThread::SourceDamage> DecodingThread::damage() const
{
    const std::lock_guard lock(m_damageLock);
    return m_damage;
}

std::optional<double> DecodingThread::gainOf(const Source& source)
{
    if (!source.gainBoard)
        return source.gain;
    const std::optional<GainBoard::Entry> measured =
        source.gainBoard->waitFor(source.gainIndex, m_stopRequest.get_token());
    // A stopped wait returns nothing and leaves the queue's error unset; a failed measurement
    // reports to the queue first.
    if (!measured)
        return std::nullopt;
    if (!measured->error.isEmpty()) {
        m_queue.fail(tr("%1 cannot be decoded: %2").arg(source.name, measured->error));
        return std::nullopt;
    }
    return measured->gain;
}

void DecodingThread::run()
{
    SourceDecoder decoder(m_av, m_output, m_stop);
    for (qsizetype i = 0; i < m_sources.size(); ++i) {
        const Source& source = m_sources[i];
        const std::optional<double> gain = gainOf(source);
        if (!gain)
            return;
        m_queue.beginSource(int(i));
        // A levelled source is scaled on its way into the queue; any other goes in as decoded.
        GainSink levelled(m_queue, m_output, *gain);
        PcmSink& sink = *gain == 1.0 ? static_cast<PcmSink&>(m_queue) : levelled;
        const SourceDecoder::Ending ending = decoder.decode(source.path, sink);
        if (ending == SourceDecoder::Ending::Stopped)
            return;
        QString reason = decoder.error();
        const SourceDecoder::Damage& damage = decoder.damage();
        // Done with zero frames counts as a failure only if audio was expected or something was
        // damaged. With expectedFrames 0 and no damage, an empty source passes.
        if (ending == SourceDecoder::Ending::Done && decoder.frames() == 0 &&
            (source.expectedFrames > 0 || damage.any())) {
            reason = damage.firstError.isEmpty()
                         ? tr("no audio could be decoded")
                         : tr("no audio could be decoded (%1)").arg(damage.firstError);
        }
        qCDebug(lcEngine).noquote() << "decoded" << source.path << decoder.frames() << "frames"
                                    << (reason.isEmpty() ? QString() : QStringLiteral("; ") + reason);
        if (ending == SourceDecoder::Ending::Failed || !reason.isEmpty()) {
            m_queue.fail(tr("%1 cannot be decoded: %2").arg(source.name, reason));
            return;
        }
        if (damage.any()) {
            const std::lock_guard lock(m_damageLock);
            m_damage.append({int(i), damage});
        }
        if (!m_queue.endSource())
            return;
    }
    // Reached only after every source has ended normally; each early return skips it.
    m_queue.finish();
}
