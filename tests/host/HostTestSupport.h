#ifndef KVX_TESTS_HOST_HOSTTESTSUPPORT_H
#define KVX_TESTS_HOST_HOSTTESTSUPPORT_H

#include "host/Document.h"
#include "kvxapp/PackageMessages.h"
#include "kvxcore/base/Pointer.h"
#include "kvxcore/streams/Stream.h"

#include <string>

// Everything the stream still has, read as its count says; the stream is deleted.
inline std::string kvxDrain(KVXCore::KVXInputStream* stream)
{
    KVXCore::KVXPointer<KVXCore::KVXInputStream> guard(stream);
    std::string out;
    char buffer[4096];
    while (stream && stream->available() > 0) {
        size_t n = stream->read(buffer, sizeof buffer);
        if (n == 0)
            break;
        out.append(buffer, n);
    }
    return out;
}

// Answers a document's password question, every time, with one password.
struct KVXTestPasswordAnswer : KVXApplicationFramework::KVXAppPackageEncryptedMessage::Handler {
    explicit KVXTestPasswordAnswer(std::u16string text) : text(std::move(text)) {}
    KVXApplicationFramework::KVXAppMessage::Response* handle(
        KVXApplicationFramework::KVXAppPackageEncryptedMessage*) override
    {
        return new KVXApplicationFramework::KVXAppPackageEncryptedMessage::Response(KVXCore::KVXString(text.c_str()));
    }
    std::u16string text;
};

// Loads the package, answering with the password; whether it loaded.
inline bool kvxLoad(KVXHost::HostDocument& document, const std::string& path, const std::u16string& password)
{
    KVXTestPasswordAnswer answer(password);
    document.registerMessageHandler(&answer);
    bool loaded = document.load(KVXCore::KVXString(path.c_str()));
    document.unregisterMessageHandler(&answer);
    return loaded;
}

#endif
