// Error domains and codes of the network layer, as the code above compares them.
//
// Streams report system errors in the platform's numbering, not Linux's: a broken pipe
// is 32 on both, but "not connected" is 57 on the platform and 107 here, so every errno
// is translated before it leaves this layer. TLS failures use the platform's security
// codes (-9800 … -9818), connection loss is the CFNetwork code -1005, and URL-connection
// failures use the URL error domain's codes.
//
// Thread-safe: constants and pure functions.
#pragma once

#include <string>

#include "platform/foundation/error.h"

namespace platform {

inline constexpr const char* kOSStatusErrorDomain = "NSOSStatusErrorDomain";
inline constexpr const char* kCFNetworkErrorDomain = "kCFErrorDomainCFNetwork";
inline constexpr const char* kHTTPStreamErrorDomain = "kCFStreamErrorDomainHTTP";
inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";

// User-info key of URL errors: the address that failed.
inline constexpr const char* kErrorFailingURLStringKey = "NSErrorFailingURLStringKey";

// errno values in the platform's numbering.
namespace posix_error {
inline constexpr long kPermissionDenied = 13;
inline constexpr long kBrokenPipe = 32;
inline constexpr long kAddressNotAvailable = 49;
inline constexpr long kNetworkDown = 50;
inline constexpr long kNetworkUnreachable = 51;
inline constexpr long kConnectionAborted = 53;
inline constexpr long kConnectionReset = 54;
inline constexpr long kNotConnected = 57;
inline constexpr long kTimedOut = 60;
inline constexpr long kConnectionRefused = 61;
inline constexpr long kHostUnreachable = 65;
}  // namespace posix_error

// Codes of the CFNetwork domain.
namespace cfnetwork_error {
inline constexpr long kCannotFindHost = -1003;
inline constexpr long kNetworkConnectionLost = -1005;
inline constexpr long kCannotParseResponse = -1017;
}  // namespace cfnetwork_error

// Codes of the HTTP stream domain.
namespace http_stream_error {
inline constexpr long kParseFailure = -1;
inline constexpr long kBadURL = -3;
inline constexpr long kAuthenticationTypeUnsupported = -1000;
inline constexpr long kAuthenticationBadUserName = -1001;
inline constexpr long kAuthenticationBadPassword = -1002;
inline constexpr long kProxyRefused = -2001;
}  // namespace http_stream_error

// TLS failures (OSStatus domain).
namespace ssl_error {
inline constexpr long kProtocol = -9800;
inline constexpr long kNegotiation = -9801;
inline constexpr long kFatalAlert = -9802;
inline constexpr long kClosedAbort = -9806;
inline constexpr long kCertChainInvalid = -9807;
inline constexpr long kBadCert = -9808;
inline constexpr long kInternal = -9810;
inline constexpr long kUnknownRootCert = -9812;
inline constexpr long kNoRootCert = -9813;
inline constexpr long kCertExpired = -9814;
inline constexpr long kCertNotYetValid = -9815;
inline constexpr long kClosedNoNotify = -9816;
inline constexpr long kBadCipherSuite = -9818;
}  // namespace ssl_error

// Codes of the URL error domain (URL connections).
namespace url_error {
inline constexpr long kUnknown = -1;
inline constexpr long kCancelled = -999;
inline constexpr long kBadURL = -1000;
inline constexpr long kTimedOut = -1001;
inline constexpr long kUnsupportedURL = -1002;
inline constexpr long kCannotFindHost = -1003;
inline constexpr long kCannotConnectToHost = -1004;
inline constexpr long kNetworkConnectionLost = -1005;
inline constexpr long kHTTPTooManyRedirects = -1007;
inline constexpr long kResourceUnavailable = -1008;
inline constexpr long kNotConnectedToInternet = -1009;
inline constexpr long kBadServerResponse = -1011;
inline constexpr long kUserCancelledAuthentication = -1012;
inline constexpr long kCannotDecodeContentData = -1016;
inline constexpr long kCannotParseResponse = -1017;
inline constexpr long kFileDoesNotExist = -1100;
inline constexpr long kFileIsDirectory = -1101;
inline constexpr long kNoPermissionsToReadFile = -1102;
inline constexpr long kSecureConnectionFailed = -1200;
inline constexpr long kServerCertificateHasBadDate = -1201;
inline constexpr long kServerCertificateUntrusted = -1202;
inline constexpr long kServerCertificateHasUnknownRoot = -1203;
}  // namespace url_error

// The platform's number for a Linux errno (unknown numbers pass through unchanged).
long platformErrno(int linuxErrno);

// An error of the POSIX domain for a Linux errno, translated.
Error posixError(int linuxErrno);

}  // namespace platform
