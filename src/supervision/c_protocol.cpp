/*
 * Reads the protocol information of a socket through the platform network layer and unpacks it
 * into the fields of the record. Two flag words are split into one bool per bit, the provider GUID
 * becomes text, and the numbers and the name are copied as they are.
 */
#include "supervision/c_protocol.h"

#include <array>
#include <cstdio>

#include "platform/network.h"

namespace tamix {
namespace {

// The registry notation of a GUID: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}; the first three groups
// are stored little-endian.
std::string GuidText(const std::array<uint8_t, 16>& g) {
    // The text is 38 characters long, so with its closing zero it takes 39 of the 40 bytes.
    char text[40];
    // Bytes 01 02 03 04 at the start print as 04030201; the last two groups print in stored order.
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  g[3], g[2], g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13],
                  g[14], g[15]);
    return text;
}

bool Bit(uint32_t flags, int bit) {
    return (flags >> bit) & 1u;
}

}  // namespace

bool CProtocol::GetBySocketHandle(int32_t& s) {
    platform::ProtocolInfo info;
    // Every assignment comes after this test, which is why a failed call leaves earlier contents
    // intact.
    if (!network_ || !network_->GetProtocolInfo(s, info)) {
        return false;
    }
    // The bit numbers follow the Winsock service flags. Bit 14 has no field here, so the numbering
    // jumps from 13 to 15.
    connectionless_ = Bit(info.ServiceFlags1, 0);
    guaranteedDelivery_ = Bit(info.ServiceFlags1, 1);
    guaranteedOrder_ = Bit(info.ServiceFlags1, 2);
    messageOriented_ = Bit(info.ServiceFlags1, 3);
    pseudoStream_ = Bit(info.ServiceFlags1, 4);
    gracefulClose_ = Bit(info.ServiceFlags1, 5);
    expeditedData_ = Bit(info.ServiceFlags1, 6);
    connectData_ = Bit(info.ServiceFlags1, 7);
    disconnectData_ = Bit(info.ServiceFlags1, 8);
    supportBroadcast_ = Bit(info.ServiceFlags1, 9);
    supportMultipoint_ = Bit(info.ServiceFlags1, 10);
    multipointControlPlane_ = Bit(info.ServiceFlags1, 11);
    multipointDataPlane_ = Bit(info.ServiceFlags1, 12);
    qoSSupport_ = Bit(info.ServiceFlags1, 13);
    uniSend_ = Bit(info.ServiceFlags1, 15);
    uniRecv_ = Bit(info.ServiceFlags1, 16);
    iFSHandles_ = Bit(info.ServiceFlags1, 17);
    partialMessage_ = Bit(info.ServiceFlags1, 18);
    // These come from the provider flags, a separate word with its own numbering; bit 2 is not
    // kept.
    multipleProtoEntries_ = Bit(info.ProviderFlags, 0);
    recommendedProtoEntry_ = Bit(info.ProviderFlags, 1);
    matchesProtocolZero_ = Bit(info.ProviderFlags, 3);
    providerId_ = GuidText(info.ProviderId);
    catalogEntryId_ = info.CatalogEntryId;
    version_ = info.Version;
    addressFamily_ = info.AddressFamily;
    maxSockAddr_ = info.MaxSockAddr;
    minSockAddr_ = info.MinSockAddr;
    socketType_ = info.SocketType;
    protocol_ = info.Protocol;
    protocolMaxOffset_ = info.ProtocolMaxOffset;
    networkByteOrder_ = info.NetworkByteOrder;
    securityScheme_ = info.SecurityScheme;
    messageSize_ = info.MessageSize;
    protocolName_ = info.ProtocolName;
    return true;
}

}  // namespace tamix
