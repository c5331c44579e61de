/*
 * Instances stack through outer_: constructing one makes it current, and destroying it restores
 * the previous one, so they must end in reverse order of creation.
 */
#include "merge/sql/PartitionTls.h"

namespace olvek::merge {

namespace {

const TPartitionTls* current = nullptr;

}  // namespace

TPartitionTls::TPartitionTls(const db::TTlsSettings& tls) : tls_(tls), outer_(current) {
    current = this;
}

TPartitionTls::~TPartitionTls() {
    current = outer_;
}

const db::TTlsSettings& TPartitionTls::Current() {
    static const db::TTlsSettings prefer;
    return current != nullptr ? current->tls_ : prefer;
}

}  // namespace olvek::merge
