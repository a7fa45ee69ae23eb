/*
 * Runs the shared peer record and approval suite against the two fakes, held by value so that each
 * test starts with new ones.
 */
#include "ports/store/PeerRecordStoreContract.h"
#include "ports/testing/FakePeerRecordStore.h"

namespace ov::testing {
namespace {

struct FakePeerStoresHarness {
    FakePeerRecordStore peerStore;
    FakeFilesApprovalStore approvalStore;
    PeerRecordStore& peers() { return peerStore; }
    FilesApprovalStore& approvals() { return approvalStore; }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, PeerRecordStoreContract, ::testing::Types<FakePeerStoresHarness>);

} // namespace
} // namespace ov::testing
