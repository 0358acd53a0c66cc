// libwebrtc protects media with libsrtp2, which links NSS and loads six libraries at every start,
// though nothing is encrypted before a peer connects. The entry points libwebrtc calls are
// defined here instead and open libsrtp2 on the first call. When it cannot be opened, each call
// fails as srtp reports a failure, and no media stream starts.

#include "lazylibrary.h"

#include <srtp2/auth.h>
#include <srtp2/srtp.h>

#include <stddef.h>

HL_LAZY_LIBRARY(srtp, "libsrtp2.so.1", "SRTP (media encryption)")

HL_FORWARD(srtp, srtp_err_status_t, srtp_init, (void), (), srtp_err_status_fail)
HL_FORWARD(srtp, srtp_err_status_t, srtp_shutdown, (void), (), srtp_err_status_fail)
HL_FORWARD(srtp, srtp_err_status_t, srtp_create, (srtp_t * session, const srtp_policy_t* policy), (session, policy),
           srtp_err_status_fail)
HL_FORWARD(srtp, srtp_err_status_t, srtp_update, (srtp_t session, const srtp_policy_t* policy), (session, policy),
           srtp_err_status_fail)
HL_FORWARD(srtp, srtp_err_status_t, srtp_dealloc, (srtp_t s), (s), srtp_err_status_fail)
HL_FORWARD(srtp, srtp_err_status_t, srtp_protect, (srtp_t ctx, void* rtp_hdr, int* len_ptr), (ctx, rtp_hdr, len_ptr),
           srtp_err_status_fail)
HL_FORWARD(srtp, srtp_err_status_t, srtp_unprotect, (srtp_t ctx, void* srtp_hdr, int* len_ptr),
           (ctx, srtp_hdr, len_ptr), srtp_err_status_fail)
HL_FORWARD(srtp, srtp_err_status_t, srtp_protect_rtcp, (srtp_t ctx, void* rtcp_hdr, int* pkt_octet_len),
           (ctx, rtcp_hdr, pkt_octet_len), srtp_err_status_fail)
HL_FORWARD(srtp, srtp_err_status_t, srtp_unprotect_rtcp, (srtp_t ctx, void* srtcp_hdr, int* pkt_octet_len),
           (ctx, srtcp_hdr, pkt_octet_len), srtp_err_status_fail)
HL_FORWARD(srtp, srtp_err_status_t, srtp_crypto_policy_set_from_profile_for_rtp,
           (srtp_crypto_policy_t * policy, srtp_profile_t profile), (policy, profile), srtp_err_status_fail)
HL_FORWARD(srtp, srtp_err_status_t, srtp_crypto_policy_set_from_profile_for_rtcp,
           (srtp_crypto_policy_t * policy, srtp_profile_t profile), (policy, profile), srtp_err_status_fail)
HL_FORWARD(srtp, srtp_err_status_t, srtp_install_event_handler, (srtp_event_handler_func_t func), (func),
           srtp_err_status_fail)
HL_FORWARD(srtp, srtp_err_status_t, srtp_replace_auth_type, (const srtp_auth_type_t* ct, srtp_auth_type_id_t id),
           (ct, id), srtp_err_status_fail)
HL_FORWARD_VOID(srtp, srtp_set_user_data, (srtp_t ctx, void* data), (ctx, data))
HL_FORWARD(srtp, void*, srtp_get_user_data, (srtp_t ctx), (ctx), NULL)
