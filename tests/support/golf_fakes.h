// What the golf rules ask of the interface, the network, the front end and the course catalogue, recorded by
// fakes whose routines a test sets (an empty routine behaves as the null provider).
#pragma once

#include <functional>
#include <string>

#include "framework/core/services.h"
#include "golf/golfmsg.h"

namespace rules {

// Stands in for four service providers at once, so that a test can observe or steer what the rules
// call. Each override forwards its arguments to the matching std::function member if one is set;
// otherwise it does nothing, returns a fixed value or falls back to the base class. A test sets
// the routines it cares about and hands the result of Installed() to the code under test. Nothing
// is stored here besides the routines, so any recording happens in what they capture.
class GolfFakes : public NetworkProvider,
                  public RoundInterfaceProvider,
                  public FrontEndProvider,
                  public CourseCatalogueProvider {
 public:
  // Network play.
  std::function<void(int machine, uint32_t id, uint32_t argument)> send;
  std::function<void(int machine, const PositionBlock&)> sendPosition;
  // The data pointer is passed on uncopied; a routine that wants the bytes later should copy them
  // during the call.
  std::function<void(int machine, uint32_t id, const void* data, size_t bytes)> sendBlock;
  std::function<void(uint32_t machine)> dropPeer;
  std::function<uint32_t()> localMachineId;
  std::function<void()> closeComm;
  std::function<void(uint32_t receiver, uint32_t code, uint32_t second)> sessionSend;
  // The interface and the front end.
  std::function<void(const std::string& text, uint32_t ms)> showMessage;
  std::function<void(int flag)> showScoreCard;
  std::function<void()> showShootoutStatus;
  std::function<void()> showMatchPlayStatus;
  std::function<void()> showSkinsStatus;
  std::function<void()> showSkinsHoleResult;
  std::function<void(uint32_t id, void* block)> remoteHandler;
  std::function<void(const std::string&)> chatLine;
  std::function<void()> personShot;
  std::function<void()> resetTips;
  std::function<void()> returnToFrontEnd;
  std::function<void()> prepareForDialog;
  // Its result becomes the dialog's answer, so a test can choose a button without any window.
  std::function<int(const char* text, int twoButtons)> showDialog;  // the front end's modal message
  // The catalogue.
  std::function<int(int hole)> holePar;
  std::function<std::string(int round, int hole)> holeFile;

  const char* Name() const override { return "golf rules fakes"; }

  void Send(int machine, uint32_t id, uint32_t argument) override {
    // Calling an empty std::function throws std::bad_function_call, hence the check here and in
    // the other overrides.
    if (send) send(machine, id, argument);
  }
  void SendPosition(int machine, const PositionBlock& position) override {
    if (sendPosition) sendPosition(machine, position);
  }
  void SendBlock(int machine, uint32_t id, const void* data, size_t bytes) override {
    if (sendBlock) sendBlock(machine, id, data, bytes);
  }
  void DropPeer(uint32_t machine) override {
    if (dropPeer) dropPeer(machine);
  }
  // With no routine set, the local machine's id is 0.
  uint32_t LocalMachineId() override { return localMachineId ? localMachineId() : 0; }
  void CloseComm() override {
    if (closeComm) closeComm();
  }
  void SessionSend(uint32_t receiver, uint32_t code, uint32_t second) override {
    if (sessionSend) sessionSend(receiver, code, second);
  }
  void ShowMessage(const std::string& text, uint32_t ms) override {
    if (showMessage) showMessage(text, ms);
  }
  void ShowScoreCard(int flag) override {
    if (showScoreCard) showScoreCard(flag);
  }
  bool ShowShootoutStatus() override {
    if (showShootoutStatus) showShootoutStatus();
    // The routine returns nothing and cannot change this answer: the caller gets false whether or
    // not it is set. The other status and result screens below do the same.
    return false;
  }
  bool ShowMatchPlayStatus() override {
    if (showMatchPlayStatus) showMatchPlayStatus();
    return false;
  }
  bool ShowSkinsStatus() override {
    if (showSkinsStatus) showSkinsStatus();
    return false;
  }
  bool ShowSkinsHoleResult() override {
    if (showSkinsHoleResult) showSkinsHoleResult();
    return false;
  }
  void RemoteMessage(uint32_t id, void* block) override {
    if (remoteHandler) remoteHandler(id, block);
  }
  void ChatLine(const std::string& text) override {
    if (chatLine) chatLine(text);
  }
  void PersonShot() override {
    if (personShot) personShot();
  }
  void ResetTips() override {
    if (resetTips) resetTips();
  }
  void ReturnToFrontEnd() override {
    if (returnToFrontEnd) returnToFrontEnd();
  }
  int ShowMessageDialog(const char* text, int twoButtons) override {
    // The qualified name calls the base version directly; an unqualified call would come back to
    // this override and recurse without end.
    return showDialog ? showDialog(text, twoButtons) : FrontEndProvider::ShowMessageDialog(text, twoButtons);
  }
  void ViewPrepareForDialog() override {
    if (prepareForDialog) prepareForDialog();
  }
  // The base class answers when no routine is set, so a test can replace the par alone and leave
  // HoleFile at its default, or the reverse.
  int HolePar(int hole) override { return holePar ? holePar(hole) : CourseCatalogueProvider::HolePar(hole); }
  std::string HoleFile(int round, int hole) override {
    return holeFile ? holeFile(round, hole) : CourseCatalogueProvider::HoleFile(round, hole);
  }

  // Installs these fakes for network, interface, front end and catalogue (the rest null).
  Services Installed() {
    // The four pointers all refer to this one object, which must therefore outlive every use of
    // the returned set. Routines may still be set or replaced afterwards, since the overrides look
    // them up at each call.
    Services s;
    s.network = this;
    s.round = this;
    s.frontEnd = this;
    s.catalogue = this;
    return s;
  }
};

}  // namespace rules
