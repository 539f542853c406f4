/*
 * Holds a plain copy of the protocol information of one socket, filled in one go by
 * GetBySocketHandle or field by field through the write accessors. The accessors come in
 * overloaded pairs: with an argument the name writes, without one it reads. Nothing links the
 * record to the socket afterwards, so later changes to either do not reach the other.
 * PortProbe::AddressFor uses a short-lived record to learn the address family of its socket.
 */
#pragma once
#include <cstdint>
#include <string>
#include <utility>

namespace platform {
// A forward declaration is enough because the header stores just a pointer; the source file
// includes the full definition.
class Network;
}

namespace tamix {

// What the system reports about the protocol behind a socket. A fresh record is all false, 0 and "".
// Each field has a write and a read accessor of its name.
class CProtocol {
  public:
    // The pointer is optional. Without a network GetBySocketHandle returns false, while the
    // accessors work as usual. It is explicit so that a network pointer does not silently turn
    // into a record.
    explicit CProtocol(platform::Network* network = nullptr) : network_(network) {}

    // Fills the record from the socket's protocol information; false, changing nothing, on failure.
    bool GetBySocketHandle(int32_t& s);

    // Writing changes this record alone; no socket option is set. A later successful
    // GetBySocketHandle overwrites the value.
    void Connectionless(bool value) { connectionless_ = value; }
    bool Connectionless() const { return connectionless_; }
    void GuaranteedDelivery(bool value) { guaranteedDelivery_ = value; }
    bool GuaranteedDelivery() const { return guaranteedDelivery_; }
    void GuaranteedOrder(bool value) { guaranteedOrder_ = value; }
    bool GuaranteedOrder() const { return guaranteedOrder_; }
    void MessageOriented(bool value) { messageOriented_ = value; }
    bool MessageOriented() const { return messageOriented_; }
    void PseudoStream(bool value) { pseudoStream_ = value; }
    bool PseudoStream() const { return pseudoStream_; }
    void GracefulClose(bool value) { gracefulClose_ = value; }
    bool GracefulClose() const { return gracefulClose_; }
    void ExpeditedData(bool value) { expeditedData_ = value; }
    bool ExpeditedData() const { return expeditedData_; }
    void ConnectData(bool value) { connectData_ = value; }
    bool ConnectData() const { return connectData_; }
    void DisconnectData(bool value) { disconnectData_ = value; }
    bool DisconnectData() const { return disconnectData_; }
    void SupportBroadcast(bool value) { supportBroadcast_ = value; }
    bool SupportBroadcast() const { return supportBroadcast_; }
    void SupportMultipoint(bool value) { supportMultipoint_ = value; }
    bool SupportMultipoint() const { return supportMultipoint_; }
    void MultipointControlPlane(bool value) { multipointControlPlane_ = value; }
    bool MultipointControlPlane() const { return multipointControlPlane_; }
    void MultipointDataPlane(bool value) { multipointDataPlane_ = value; }
    bool MultipointDataPlane() const { return multipointDataPlane_; }
    void QoSSupport(bool value) { qoSSupport_ = value; }
    bool QoSSupport() const { return qoSSupport_; }
    void UniSend(bool value) { uniSend_ = value; }
    bool UniSend() const { return uniSend_; }
    void UniRecv(bool value) { uniRecv_ = value; }
    bool UniRecv() const { return uniRecv_; }
    void IFSHandles(bool value) { iFSHandles_ = value; }
    bool IFSHandles() const { return iFSHandles_; }
    void PartialMessage(bool value) { partialMessage_ = value; }
    bool PartialMessage() const { return partialMessage_; }
    void MultipleProtoEntries(bool value) { multipleProtoEntries_ = value; }
    bool MultipleProtoEntries() const { return multipleProtoEntries_; }
    void RecommendedProtoEntry(bool value) { recommendedProtoEntry_ = value; }
    bool RecommendedProtoEntry() const { return recommendedProtoEntry_; }
    void MatchesProtocolZero(bool value) { matchesProtocolZero_ = value; }
    bool MatchesProtocolZero() const { return matchesProtocolZero_; }
    // Text is taken by value and moved in, so a caller passing a temporary pays for no extra copy.
    // The format is not checked; GetBySocketHandle itself stores the braced registry notation.
    void ProviderId(std::string value) { providerId_ = std::move(value); }
    // The reference points into the record, so copy the text if it must outlive the record or the
    // next write.
    const std::string& ProviderId() const { return providerId_; }
    void CatalogEntryId(int32_t value) { catalogEntryId_ = value; }
    int32_t CatalogEntryId() const { return catalogEntryId_; }
    void Version(int32_t value) { version_ = value; }
    int32_t Version() const { return version_; }
    // When GetBySocketHandle has not succeeded this stays 0, which is also the value of the
    // unspecified family; check its result to tell the two apart.
    void AddressFamily(int32_t value) { addressFamily_ = value; }
    int32_t AddressFamily() const { return addressFamily_; }
    void MaxSockAddr(int32_t value) { maxSockAddr_ = value; }
    int32_t MaxSockAddr() const { return maxSockAddr_; }
    void MinSockAddr(int32_t value) { minSockAddr_ = value; }
    int32_t MinSockAddr() const { return minSockAddr_; }
    void SocketType(int32_t value) { socketType_ = value; }
    int32_t SocketType() const { return socketType_; }
    void Protocol(int32_t value) { protocol_ = value; }
    int32_t Protocol() const { return protocol_; }
    void ProtocolMaxOffset(int32_t value) { protocolMaxOffset_ = value; }
    int32_t ProtocolMaxOffset() const { return protocolMaxOffset_; }
    void NetworkByteOrder(int32_t value) { networkByteOrder_ = value; }
    int32_t NetworkByteOrder() const { return networkByteOrder_; }
    void SecurityScheme(int32_t value) { securityScheme_ = value; }
    int32_t SecurityScheme() const { return securityScheme_; }
    void MessageSize(int32_t value) { messageSize_ = value; }
    int32_t MessageSize() const { return messageSize_; }
    void ProtocolName(std::string value) { protocolName_ = std::move(value); }
    const std::string& ProtocolName() const { return protocolName_; }

  private:
    // Not owned: the record neither deletes nor closes it, so the network must outlive any call to
    // GetBySocketHandle.
    platform::Network* network_;
    // From here to partialMessage_ each flag mirrors one bit of the service flags word. The flags
    // are independent, and no setter adjusts another one.
    bool connectionless_ = false;
    bool guaranteedDelivery_ = false;
    bool guaranteedOrder_ = false;
    bool messageOriented_ = false;
    bool pseudoStream_ = false;
    bool gracefulClose_ = false;
    bool expeditedData_ = false;
    bool connectData_ = false;
    bool disconnectData_ = false;
    bool supportBroadcast_ = false;
    bool supportMultipoint_ = false;
    bool multipointControlPlane_ = false;
    bool multipointDataPlane_ = false;
    bool qoSSupport_ = false;
    bool uniSend_ = false;
    bool uniRecv_ = false;
    bool iFSHandles_ = false;
    bool partialMessage_ = false;
    // This flag and the next two come from the provider flags word instead.
    bool multipleProtoEntries_ = false;
    bool recommendedProtoEntry_ = false;
    bool matchesProtocolZero_ = false;
    std::string providerId_;
    // The numbers from here to messageSize_ are stored unchanged, without range checks or
    // conversion.
    int32_t catalogEntryId_ = 0;
    int32_t version_ = 0;
    int32_t addressFamily_ = 0;
    // Socket address lengths in bytes, the largest and then the smallest.
    int32_t maxSockAddr_ = 0;
    int32_t minSockAddr_ = 0;
    int32_t socketType_ = 0;
    int32_t protocol_ = 0;
    int32_t protocolMaxOffset_ = 0;
    // In Winsock 0 stands for big-endian, so the default of a fresh record reads the same as a
    // real answer.
    int32_t networkByteOrder_ = 0;
    int32_t securityScheme_ = 0;
    // Winsock reports 0 for stream protocols, which have no message limit, so 0 does not mean that
    // nothing can be sent.
    int32_t messageSize_ = 0;
    std::string protocolName_;
};

}  // namespace tamix
