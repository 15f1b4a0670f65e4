/*
 * Default bodies for the connection and application interfaces: optional Application hooks do
 * nothing or give the neutral answer (no server, no quit wanted, quit confirmed, desktop not
 * declined).
 */
#include "application/application.h"

ServerConnection::~ServerConnection() = default;
ClientConnection::~ClientConnection() = default;
ConnectionPeer::~ConnectionPeer() = default;

// The peer's handler runs on the sender's thread; with no peer set the message is dropped.
void LocalConnection::SendToServer(uint64_t a, uint64_t b, uint64_t c) {
  if (serverPeer != nullptr) {
    serverPeer->HandleMessage(a, b, c);
  }
}

void LocalConnection::SendToClient(uint64_t a, uint64_t b, uint64_t c) {
  if (clientPeer != nullptr) {
    clientPeer->HandleMessage(a, b, c);
  }
}

void Server::ReservedHook() {}
Server::~Server() = default;

Application::~Application() = default;

Server* Application::GetServer() { return nullptr; }

// Near plane 0.1, far plane 1000 unless an application overrides this.
void Application::GetClipPlanes(float out[2]) {
  out[0] = 0.1f;
  out[1] = 1000.0f;
}

void Application::SetConnection(LocalConnection* /*connection*/) {}
void Application::ReservedHook1() {}
void Application::ReservedHook2() {}
bool Application::WantsQuit() { return false; }

bool Application::ConfirmQuit() { return true; }

void Application::ShowQuitHint(bool /*shown*/) {}

void Application::OpenDroppedFile(const std::string& /*path*/) {}

void Application::OfferDesktopInsteadOfVR() {}

void Application::CompanionViewDrawn(int32_t /*width*/, int32_t /*height*/) {}

bool Application::DeclinedDesktop() const { return false; }
