// The program links libsrtp2's entry points through forwarding functions that open the library on
// first use. This program links only those functions, so it sees the library arrive with the first
// call, and a packet protected by one session comes back whole through another.
extern "C" {
#include <srtp2/srtp.h>
}

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

bool libsrtpLoaded()
{
    void* handle = dlopen("libsrtp2.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

srtp_t session(srtp_ssrc_type_t direction, unsigned char* key)
{
    srtp_policy_t policy;
    std::memset(&policy, 0, sizeof policy);
    EXPECT_EQ(srtp_crypto_policy_set_from_profile_for_rtp(&policy.rtp, srtp_profile_aes128_cm_sha1_80), srtp_err_status_ok);
    EXPECT_EQ(srtp_crypto_policy_set_from_profile_for_rtcp(&policy.rtcp, srtp_profile_aes128_cm_sha1_80),
              srtp_err_status_ok);
    policy.ssrc.type = direction;
    policy.key = key;
    policy.window_size = 1024;
    srtp_t s = nullptr;
    EXPECT_EQ(srtp_create(&s, &policy), srtp_err_status_ok);
    return s;
}

TEST(LazySrtp, OpensLibsrtpOnFirstUseAndProtectsPackets)
{
    EXPECT_FALSE(libsrtpLoaded());
    ASSERT_EQ(srtp_init(), srtp_err_status_ok);
    EXPECT_TRUE(libsrtpLoaded());

    std::array<unsigned char, 30> key{};
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<unsigned char>(i * 7 + 1);
    srtp_t sender = session(ssrc_any_outbound, key.data());
    srtp_t receiver = session(ssrc_any_inbound, key.data());
    ASSERT_TRUE(sender && receiver);
    int marker = 0;
    srtp_set_user_data(sender, &marker);
    EXPECT_EQ(srtp_get_user_data(sender), &marker);

    // An RTP packet: version 2, payload type 96, sequence 1, time 0, SSRC 0x01020304, 20 bytes.
    std::vector<unsigned char> packet{0x80, 96, 0, 1, 0, 0, 0, 0, 1, 2, 3, 4};
    for (int i = 0; i < 20; ++i)
        packet.push_back(static_cast<unsigned char>(i));
    const std::vector<unsigned char> plain = packet;
    packet.resize(packet.size() + SRTP_MAX_TRAILER_LEN);
    int length = static_cast<int>(plain.size());
    ASSERT_EQ(srtp_protect(sender, packet.data(), &length), srtp_err_status_ok);
    EXPECT_EQ(length, static_cast<int>(plain.size()) + 10); // the 80-bit tag
    EXPECT_NE(std::memcmp(packet.data() + 12, plain.data() + 12, 20), 0);
    ASSERT_EQ(srtp_unprotect(receiver, packet.data(), &length), srtp_err_status_ok);
    packet.resize(static_cast<size_t>(length));
    EXPECT_EQ(packet, plain);

    EXPECT_EQ(srtp_dealloc(sender), srtp_err_status_ok);
    EXPECT_EQ(srtp_dealloc(receiver), srtp_err_status_ok);
    EXPECT_EQ(srtp_shutdown(), srtp_err_status_ok);
}

} // namespace
