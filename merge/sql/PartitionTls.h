#pragma once

#include "db/TlsSettings.h"

namespace olvek::merge {

// The TLS settings of every connection ConnectPartition and OpenEngine make
// while it lives, on any thread: a run's or a backup listing's, as the front
// end has them. Without one, connections prefer TLS.
class TPartitionTls {
public:
    explicit TPartitionTls(const db::TTlsSettings& tls);
    ~TPartitionTls();
    TPartitionTls(const TPartitionTls&) = delete;
    TPartitionTls& operator=(const TPartitionTls&) = delete;

    static const db::TTlsSettings& Current();

private:
    const db::TTlsSettings tls_;
    const TPartitionTls* outer_;
};

}  // namespace olvek::merge
