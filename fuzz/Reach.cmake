# The module files the fuzz targets link, and so the only ones the fuzz build compiles of these
# modules (read by orvane_module(), which compiles every file of a module not named here, as wire).
# The other builds compile and check every file; here a file no target links would only cost
# compile time. A target that comes to reach a file not listed fails to link with an undefined
# reference to one of that file's functions: add the file. The lists come from the targets' link
# maps (a build with ORVANE_UNITY_MODULES=0 linked with -Wl,-Map names each archive member used).
set(ORVANE_MODULE_FILES_core
  account/DisplayAccountRecord.cpp account/PropertyList.cpp blockvideo/TileBitmap.cpp
  common/StoredForm.cpp concurrency/Task.cpp desktop/CanvasSizing.cpp desktop/DesktopGeometry.cpp
  display/DisplayPanel.cpp display/Sizes.cpp format/FormatValues.cpp identity/Uuid.cpp
  link/LinkValues.cpp logging/LogStoredForms.cpp peer/PeerValues.cpp peer/RemoteBytes.cpp
  quality/QualityValues.cpp session/DeviceSettings.cpp session/RemoteDeviceSettings.cpp
  settings/DisplaySettingValues.cpp settings/SettingAddress.cpp settings/SettingValueTypes.cpp
  settings/SettingVocabulary.cpp settings/SettingsCatalog.cpp settings/SettingsMigration.cpp
  settings/StoredSettingValue.cpp stream/StreamProfile.cpp time/StoredForms.cpp
  time/TimeDescriptions.cpp time/WallClockDate.cpp wake/PeerIPAddress.cpp
  workspace/SavedWorkspaces.cpp workspace/ShortcutModifiers.cpp workspace/WindowRecords.cpp)
set(ORVANE_MODULE_FILES_ports
  channel/ByteChannel.cpp channel/ChannelFailure.cpp connection/ConnectionClosureCause.cpp
  frame/DisplaySample.cpp frame/FrameRecords.cpp identity/ConnectionIdentity.cpp
  link/RemoteConfiguration.cpp remote/PairedDeviceState.cpp remote/PairingRecords.cpp
  remote/RemoteLink.cpp remote/RemoteRecord.cpp remote/StoredDocument.cpp security/SecureStore.cpp
  system/Diagnostics.cpp testing/FakeSecureStore.cpp tiles/TileRecords.cpp)
set(ORVANE_MODULE_FILES_transport
  admission/CarrierTerms.cpp admission/ChannelClipboardConnection.cpp admission/DisplayIdentity.cpp
  admission/DisplaySessionHandshake.cpp admission/FilesHandshake.cpp admission/JoinHandshake.cpp
  admission/Newcomer.cpp admission/SealedAdmission.cpp admission/SessionTable.cpp
  channel/ByteSource.cpp channel/ChannelOutcome.cpp channel/ControlChannel.cpp
  channel/ReceiveLoop.cpp channel/TCPChannel.cpp computer/ComputerHandshakes.cpp crypto/Crypto.cpp
  files/TCPDisplayFilesConnection.cpp media/ChannelFrameReceiver.cpp media/ChannelSoundReceiver.cpp
  sealing/KeySchedule.cpp sealing/RecordOpener.cpp sealing/RecordSealer.cpp
  sealing/SealedChannel.cpp sealing/SealingFailure.cpp sealing/TrafficKeyState.cpp)
set(ORVANE_MODULE_FILES_video
  colour/ColourAttachments.cpp compressed/AnnexB.cpp compressed/BitReader.cpp
  compressed/CompressedFrameAssembler.cpp compressed/CompressedFrameDecoder.cpp
  compressed/CompressedSampleBuilder.cpp compressed/ParameterSetFacts.cpp
  compressed/PictureDecodingSession.cpp raw/RawFrameAssembler.cpp raw/StridedPlaneCopy.cpp
  raw/SurfaceBodySink.cpp surface/DisplaySurface.cpp surface/DisplaySurfaceBudget.cpp
  surface/DisplaySurfaceRing.cpp surface/RawPictureGeometry.cpp)
