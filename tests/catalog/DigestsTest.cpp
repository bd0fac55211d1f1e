// The digests against the published test vectors and against md5sum, sha1sum and sha256sum on
// random data of every length up to a thousand bytes and around the block sizes.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "TestSupport.h"
#include "catalog/Digests.h"

namespace dravik {
namespace {

// Checks the MD5, SHA-1 and SHA-256 code in two ways for each input: by feeding one TDigester in
// pieces of changing size, and by calling DigestOf on the whole buffer. The parameter runs every
// test twice, once allowing the processor's digest instructions and once forcing the portable
// rounds. Published vectors give the expected hex text, and md5sum, sha1sum and sha256sum act as a
// second judge on random data. AllKinds fixes the order of the three digests that the helper below
// reads from Finish.
const std::vector<TDigestKind> AllKinds = {TDigestKind::Md5, TDigestKind::Sha1, TDigestKind::Sha256};

// Feeds all three kinds at once, starting with a piece of firstPiece bytes; each next size is
// piece * 7 % 191 + 1, so sizes stay within 1..191. Starting from 1, the sizes run 1, 8, 57, 18,
// 127 and so on, and the last piece is cut to the bytes that remain. Empty input makes no Update
// call at all, so Finish alone must yield the empty-message digests.
std::vector<std::string> DigestsInPieces(const std::vector<uint8_t>& bytes, size_t firstPiece) {
  TDigester digester(AllKinds);
  size_t at = 0;
  // Pieces of changing sizes, so that a block is filled from several calls and whole ones pass in one.
  for (size_t piece = firstPiece; at < bytes.size(); piece = piece * 7 % 191 + 1) {
    const size_t take = std::min(piece, bytes.size() - at);
    digester.Update(bytes.data() + at, take);
    at += take;
  }
  return digester.Finish();
}

// Both the processor's SHA instructions and the portable rounds.
class DigestsTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { AllowDigestInstructions(GetParam()); }
  // Turns the instructions back on after each test, so the portable setting does not carry over
  // into later tests or suites.
  void TearDown() override { AllowDigestInstructions(true); }
};

struct TVector {
  std::string message;
  size_t repeat;
  const char* md5;
  const char* sha1;
  const char* sha256;
};

TEST_P(DigestsTest, PublishedVectors) {
  // RFC 1321's suite, FIPS 180-4's examples (one block, two blocks, a million "a").
  const std::vector<TVector> vectors = {
      {"", 1, "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", 1, "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1, "8215ef0796a20bcaaae116d3876c664a",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1", "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"message digest", 1, "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3",
       "f7846f55cf23e14eebeab5b4e1550cad5b509e3348fbc4efa3a1413d393cb650"},
      {"1234567890", 8, "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732",
       "f371bc4a311f2b009eef952dd83ca80e2b60026c8e935592d0f9c308453c813e"},
      {"a", 1000000, "7707d6ae4e027c70eea2a935c2296f21", "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const TVector& v : vectors) {
    std::vector<uint8_t> bytes;
    // Repeats the message repeat times: "1234567890" eight times gives 80 bytes, and the last
    // vector gives a million bytes.
    for (size_t i = 0; i < v.repeat; ++i) bytes.insert(bytes.end(), v.message.begin(), v.message.end());
    const std::vector<std::string> expected = {v.md5, v.sha1, v.sha256};
    // Streaming from a first piece of one byte must give all three vectors, and the one-shot
    // DigestOf must give each kind's vector in turn.
    EXPECT_EQ(DigestsInPieces(bytes, 1), expected) << v.message << " x" << v.repeat;
    for (size_t k = 0; k < AllKinds.size(); ++k)
      EXPECT_EQ(DigestOf(AllKinds[k], bytes.data(), bytes.size()), expected[k]) << DigestName(AllKinds[k]);
  }
}

TEST_P(DigestsTest, EqualTheCoreutilsOnRandomData) {
  for (const char* program : {"md5sum", "sha1sum", "sha256sum"})
    if (!testing::HaveProgram(program)) GTEST_SKIP() << program << " is needed";
  testing::TScratchDir dir;
  // A fixed seed makes the data the same on every run, so a failing length can be reproduced.
  std::mt19937 random(21);
  std::vector<size_t> lengths;
  // Gives lengths 0..1000, plus 131 lengths centred on each of 4096, 8192, 32768 and 65536: 1525
  // files in all.
  for (size_t n = 0; n <= 1000; ++n) lengths.push_back(n);
  for (size_t block : {4096u, 8192u, 32768u, 65536u})
    for (size_t n = block - 65; n <= block + 65; ++n) lengths.push_back(n);
  std::vector<std::string> files;
  std::vector<std::vector<std::string>> ours;
  for (size_t i = 0; i < lengths.size(); ++i) {
    std::vector<uint8_t> bytes(lengths[i]);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    files.push_back(dir / ("r" + std::to_string(i)));
    testing::WriteFile(files.back(), bytes);
    // The first piece is 1 + i % 97, so neighbouring files are split at different offsets.
    ours.push_back(DigestsInPieces(bytes, 1 + i % 97));
  }
  const char* programs[] = {"md5sum", "sha1sum", "sha256sum"};
  // Each program runs once over every file and prints one line per file, in argument order, with
  // the digest first. Reading two words per line depends on the r<i> names having no spaces, and
  // the ASSERT stops the test if the output runs short.
  for (size_t k = 0; k < 3; ++k) {
    std::vector<std::string> argv{programs[k]};
    argv.insert(argv.end(), files.begin(), files.end());
    const testing::TCommandResult r = testing::RunCommand(argv);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    std::string digest, name;
    for (size_t i = 0; i < files.size(); ++i) {
      ASSERT_TRUE(lines >> digest >> name);
      EXPECT_EQ(ours[i][k], digest) << programs[k] << " of " << lengths[i] << " bytes";
    }
  }
}

TEST_P(DigestsTest, KindsComeInTheOrderAskedAndRepeat) {
  const uint8_t bytes[] = {'a', 'b', 'c'};
  // The same kind may be asked for twice, and each request gets its own slot in the result.
  TDigester digester({TDigestKind::Sha256, TDigestKind::Md5, TDigestKind::Sha256});
  digester.Update(bytes, sizeof bytes);
  const std::vector<std::string> digests = digester.Finish();
  ASSERT_EQ(digests.size(), 3u);
  EXPECT_EQ(digests[0], "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(digests[1], "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(digests[2], digests[0]);
  EXPECT_STREQ(DigestName(TDigestKind::Sha1), "sha1");
}

// The lambda names each instantiation Instructions or Portable, so a failure shows which rounds
// ran.
INSTANTIATE_TEST_SUITE_P(Rounds, DigestsTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Instructions" : "Portable";
                         });

}  // namespace
}  // namespace dravik
