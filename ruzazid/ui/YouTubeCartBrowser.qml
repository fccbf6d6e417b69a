// The embedded browser of a video cart. The cart view creates it over the
// audience window and decides what it may load; the browser itself refuses
// every window, dialog, menu, permission and download the page asks for.
import QtQuick
import QtWebEngine
import QtWebChannel

WebEngineView {
    id: browser

    required property QtObject cartPlayer

    backgroundColor: "black"
    profile: WebEngineProfile {
        offTheRecord: true
        httpCacheType: WebEngineProfile.MemoryHttpCache
        persistentCookiesPolicy: WebEngineProfile.NoPersistentCookies
        onDownloadRequested: download => download.cancel()
    }
    settings.playbackRequiresUserGesture: false
    settings.javascriptCanOpenWindows: false
    settings.javascriptCanAccessClipboard: false
    settings.javascriptCanPaste: false
    settings.localContentCanAccessFileUrls: false
    settings.localStorageEnabled: false
    settings.pluginsEnabled: false
    settings.screenCaptureEnabled: false
    settings.fullScreenSupportEnabled: false
    settings.showScrollBars: false
    settings.focusOnNavigationEnabled: false
    settings.webRTCPublicInterfacesOnly: true
    webChannel: WebChannel {
        id: channel
    }

    onNavigationRequested: request => {
        if (!cartPlayer.allowNavigation(request.url, request.isMainFrame))
            request.reject()
    }
    // Left unanswered, a new window request opens nothing.
    onNewWindowRequested: request => {}
    onFeaturePermissionRequested: (securityOrigin, feature) => grantFeaturePermission(securityOrigin, feature, false)
    onFullScreenRequested: request => request.reject()
    onRegisterProtocolHandlerRequested: request => request.reject()
    onFileSystemAccessRequested: request => request.reject()
    onQuotaRequested: request => request.reject()
    onSelectClientCertificate: selection => selection.selectNone()
    onContextMenuRequested: request => { request.accepted = true }
    onJavaScriptDialogRequested: request => { request.accepted = true; request.dialogReject() }
    onFileDialogRequested: request => { request.accepted = true; request.dialogReject() }
    onColorDialogRequested: request => { request.accepted = true; request.dialogReject() }
    onAuthenticationDialogRequested: request => { request.accepted = true; request.dialogReject() }
    onTooltipRequested: request => { request.accepted = true }
    onRenderProcessTerminated: (terminationStatus, exitCode) => cartPlayer.renderProcessEnded(terminationStatus)

    Component.onCompleted: {
        channel.registerObjects({ "cartBridge": cartPlayer.bridge })
        const script = WebEngine.script()
        script.name = "zarnCartChannel"
        script.sourceCode = cartPlayer.channelScript
        script.injectionPoint = WebEngineScript.DocumentCreation
        script.worldId = WebEngineScript.MainWorld
        script.runsOnSubFrames = false
        userScripts.insert(script)
    }
}
