#include "PostFields.h"

#include "FormPost.h"

#include <QEventLoop>

QString postFormAndWait(const QString& address, const QStringList& fields, int deadlineMs,
                        const std::optional<QSslConfiguration>& tls)
{
    FormPost post(tls);
    QEventLoop loop;
    QObject::connect(&post, &FormPost::finished, &loop, &QEventLoop::quit);
    post.start(address, fields, deadlineMs);
    if (!post.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop also returns when the thread is told to quit: the program is closing.
    post.abort();
    if (post.failed())
        throw FormPostError(post.errorString(), post.failure());
    return post.answer();
}
