// @ts-check
export default {
  'tab.home': 'Accueil',
  'tab.stats': 'Statistiques',
  'tab.admin': 'Admin',

  'settings.heading': 'Paramètres',
  'settings.server': 'Serveur',
  'settings.token': 'Jeton',
  'settings.save': 'Enregistrer',
  'settings.language': 'Langue',
  'settings.showToken': 'Afficher',
  'settings.hideToken': 'Masquer',
  'settings.tokenWarning':
    "Le jeton est votre session : ne le partagez jamais. Quiconque le possède peut utiliser l'application à votre place.",

  'discord.login': 'Se connecter avec Discord',
  'discord.waiting': 'En attente de la connexion Discord dans votre navigateur...',
  'discord.couldNotOpen':
    "Impossible d'ouvrir le navigateur pour se connecter. Vérifiez que Windows a un navigateur par défaut et réessayez.",
  'discord.loggedInAs': 'Connecté en tant que {name}',
  'discord.expired': 'La connexion a expiré ou échoué. Veuillez réessayer.',
  'discord.switchAccount': 'Changer de compte',

  'advanced.summary': 'Avancé : serveur et jeton manuel',

  'status.notConnected': 'Non connecté',
  'status.connectedAs': 'Connecté en tant que {name}',
  'status.notConnectedError': 'Non connecté. {error}',
  'status.missingRole':
    "Votre compte Discord est sur le serveur VORN mais n'a pas le rôle d'accès à VORN ZELK. Demandez à un admin de vous le donner, puis reconnectez-vous.",
  'status.notMember':
    "Ce compte Discord n'est pas membre du serveur VORN, il ne peut donc pas utiliser VORN ZELK.",
  'status.sessionEnded':
    "Votre session a pris fin parce que vous vous êtes connecté sur un autre PC (une session par membre). Reconnectez-vous avec Discord pour l'utiliser ici.",

  'org.heading': 'Organisation',
  'org.unassigned': 'Non assigné',
  'org.save': 'Enregistrer',

  'emergency.heading': "Alerte d'urgence",
  'emergency.hint':
    "Ce raccourci fonctionne à tout moment, même avec l'application en arrière-plan :",
  'emergency.requestHelp': "Demander de l'aide maintenant",
  'emergency.buttonNoVoice': "Le bouton envoie l'alerte sans voix.",

  'hotkey.change': 'Modifier',
  'hotkey.pressKeys': 'Appuyez sur les touches...',
  'hotkey.registerError':
    "{shortcut} ne peut pas servir de touche d'alerte : un autre programme l'utilise peut-être déjà, ou Windows ne l'autorise pas. Essayez une autre combinaison.",
  'hotkey.takenByOtherCopy':
    "La touche d'alerte {shortcut} ne fonctionne pas ici : une autre copie de VORN ZELK est ouverte et l'a déjà. Fermez l'autre copie (icône à côté de l'horloge > Quit) et appuyez sur Réessayer.",
  'hotkey.takenByOther':
    "La touche d'alerte {shortcut} ne fonctionne pas : un autre programme l'utilise déjà. Fermez ce programme et appuyez sur Réessayer, ou choisissez une autre touche.",
  'hotkey.retry': 'Réessayer',

  'calls.heading': 'Appels actifs',
  'calls.none': 'Aucun appel actif',
  'calls.needsHelp': "{name} a besoin d'aide",
  'calls.responding': 'En route : {names}',
  'calls.noOneYet': "personne pour l'instant",
  'calls.onMyWay': "J'arrive",
  'calls.closeConfirm': 'Fermer et confirmer',
  'calls.confirmClose': 'Confirmer la fermeture',
  'calls.cancel': 'Annuler',
  'calls.showedUp': '{name} était là',
  'calls.noResponses': "Personne n'a répondu à cet appel.",
  'calls.youreOnYourWay': '✓ Vous êtes en route',

  'stats.heading': 'Statistiques',
  'stats.searchPlaceholder': 'Rechercher des membres...',
  'stats.none': 'Aucun résultat',
  'stats.line': 'demandé {req} · aidé {helped}',

  'admin.heading': 'Administration',
  'admin.searchPlaceholder': 'Rechercher des membres...',
  'admin.admin': '(admin)',
  'admin.ban': 'Bannir',
  'admin.unban': 'Débannir',
  'admin.resetStats': 'Réinitialiser les statistiques',
  'admin.resetConfirm':
    'Remettre à zéro les statistiques de tout le monde ? Cette action est irréversible.',

  'overlay.needsHelp': "{name} a besoin d'aide",
  'overlay.onMyWay': "J'arrive",
  'overlay.dismiss': 'Ignorer',
  'overlay.comingToHelp': '{name} vient vous aider',
  'overlay.voiceFrom': '🎙 {name} dit :',
  'overlay.alertSent': 'Alerte envoyée',
  'overlay.alertFailed': 'Alerte NON envoyée',
  'overlay.failNetwork':
    'Pas de connexion au serveur. Vérifiez votre connexion et appuyez de nouveau sur la touche.',
  'overlay.failWait': "Vous devez attendre {secs} s avant d'envoyer une autre alerte.",
  'overlay.failWaitNoSecs':
    "Vous devez attendre un peu avant d'envoyer une autre alerte (jusqu'à 60 s).",
  'overlay.failSession': 'Votre session a expiré. Ouvrez VORN ZELK et reconnectez-vous.',
  'overlay.failDenied':
    "Le serveur a refusé l'alerte : votre compte n'a pas accès. Ouvrez VORN ZELK pour savoir pourquoi.",
  'overlay.failOther':
    "Le serveur a eu un problème et n'a pas accepté l'alerte. Appuyez de nouveau sur la touche.",

  'voice.heading': 'Test de la voix',
  'voice.hint':
    "Parlez dans la langue de l'application. L'audio reste sur ce PC ; rien n'est envoyé au serveur.",
  'voice.download': 'Télécharger le modèle vocal',
  'voice.modelReady': 'Messages vocaux prêts : maintenez le raccourci et parlez.',
  'voice.modelMissing':
    "Les messages vocaux ont besoin du modèle vocal ({size} Mo). Tant qu'il n'est pas téléchargé, le raccourci envoie seulement l'alerte.",
  'voice.downloading': 'Téléchargement du modèle vocal...',
  'voice.progress': '{pct} % · {done} / {total} Mo',
  'voice.downloadFailed':
    "Le téléchargement a échoué. Vérifiez votre connexion internet et l'espace disque libre, puis réessayez.",
  'voice.hold': 'Maintenir pour parler',
  'voice.release': 'Enregistrement... relâchez pour transcrire',
  'voice.recording': 'Enregistrement {secs} s (15 s max.)',
  'voice.transcribing': 'Transcription...',
  'voice.tooShort': 'Trop court (moins de 0,4 s) : traité comme un appui normal, sans voix.',
  'voice.noSpeech': 'Aucune parole entendue.',
  'voice.times': 'Audio {audio} s · transcription {tr} s',
  'voice.speakIn': 'Parlez en : {lang}',
  'voice.downloadFirst': "Téléchargez d'abord le modèle vocal",
  'voice.micFailed':
    "Impossible d'utiliser le microphone. Vérifiez qu'il est branché et que VORN ZELK est autorisé à l'utiliser.",
  'voice.transcribeFailed': "Impossible de transcrire l'enregistrement. Réessayez.",
  'voice.modelCheckFailed':
    'Impossible de vérifier le modèle vocal. Fermez VORN ZELK et rouvrez-le.',

  'voiceAlert.recording': "Enregistrement du message vocal... relâchez le raccourci pour l'envoyer.",
  'voiceAlert.transcribing': 'Transcription du message vocal...',
  'voiceAlert.sent': 'Message vocal envoyé : "{text}"',
  'voiceAlert.filtered': "Aucun message vocal envoyé : rien de clair n'a été entendu.",
  'voiceAlert.noCall': "Message vocal non envoyé : l'alerte elle-même n'a pas pu être envoyée.",
  'voiceAlert.micError': "Microphone indisponible : l'alerte est partie, mais sans voix.",
  'voiceAlert.error': "Message vocal non envoyé (l'alerte, elle, est partie). {reason}",

  'startup.withWindows': 'Démarrer avec Windows',
  'startup.minimized':
    "Démarrer réduit (seulement l'icône à côté de l'horloge, quand Windows le lance)",
  'startup.promptTitle': 'Démarrer VORN ZELK avec Windows ?',
  'startup.promptText':
    "Recommandé : le raccourci d'alerte et les notifications fonctionneront dès que vous allumerez votre PC, sans devoir penser à ouvrir l'application. Elle démarrera réduite, sous forme d'icône à côté de l'horloge. Vous pourrez changer cela plus tard dans les Paramètres.",
  'startup.yes': 'Oui, activer',
  'startup.no': 'Pas maintenant',
  'startup.error':
    "Impossible de modifier le démarrage avec Windows. Réessayez ; si l'échec persiste, modifiez-le dans Paramètres Windows > Applications > Démarrage.",
  'startup.disabledByUser':
    'Le démarrage avec Windows a été désactivé dans les paramètres de Windows. Pour le réactiver, ouvrez Paramètres > Applications > Démarrage et activez VORN ZELK.',
  'startup.disabledByPolicy':
    'Le démarrage avec Windows est bloqué par une stratégie sur ce PC (définie par son administrateur).',
  'startup.openSettings': 'Ouvrir les paramètres de démarrage',
  'startup.micHeading': 'Microphone',

  'update.available': 'Une nouvelle version est disponible : {version}',
  'update.download': 'Télécharger',

  'demo.tryWithout': 'Essayer sans compte (démo)',
  'demo.banner':
    "Mode démo : aucune vraie alerte n'est envoyée et rien ne se connecte au serveur. Appuyez sur la touche d'alerte ou sur le bouton rouge pour voir comment arrive une alerte.",
  'demo.exit': 'Quitter la démo',
  'demo.showExample': "Afficher un exemple d'alerte",
  'demo.status':
    'Mode démo : non connecté. Connectez-vous avec Discord pour utiliser les vraies alertes.',
  'demo.label': 'DÉMO',
  'demo.pilotName': "Pilote d'exemple",
  'demo.responded': 'Démo : en situation réelle, le pilote saurait maintenant que vous êtes en route.',
  'demo.alertSent': "Alerte envoyée (DÉMO : rien n'a été envoyé)",

  'privacy.link': 'Politique de confidentialité',

  'install.directPresent':
    "La version installateur de VORN ZELK est aussi installée sur ce PC. Désinstallez-la pour que les deux ne se disputent pas la touche d'alerte.",
  'install.openApps': 'Ouvrir les applications installées',

  'mic.pending':
    "Windows n'a pas encore été sollicité pour l'autorisation du microphone. Les messages vocaux en ont besoin ; l'alerte fonctionne sans.",
  'mic.denied_app':
    "VORN ZELK n'a pas l'autorisation d'utiliser le microphone. Les alertes partent toujours, mais sans voix. Vous pouvez l'autoriser dans les paramètres de confidentialité de Windows.",
  'mic.denied_desktop':
    'Windows ne laisse pas les applications de bureau utiliser le microphone. Les alertes partent toujours, mais sans voix. Activez "Autoriser les applications de bureau à accéder à votre microphone" dans les paramètres de confidentialité de Windows.',
  'mic.disabled_global':
    'Le microphone est désactivé dans les paramètres de confidentialité de Windows. Les alertes partent toujours, mais sans voix.',
  'mic.no_device':
    'Aucun microphone trouvé. Les alertes partent toujours, mais sans voix. Branchez un microphone pour envoyer des messages vocaux.',
  'mic.openSettings': 'Ouvrir les paramètres de confidentialité du microphone',
  'mic.request': "Demander l'autorisation",
  'mic.ready': 'Microphone prêt pour les messages vocaux.',
  'mic.checking': "Vérification du microphone… Si Windows le demande, autorisez-le.",

  'error.network': 'Pas de connexion au serveur. Vérifiez votre connexion internet.',
  'error.session': "Votre session n'est plus valide. Reconnectez-vous avec Discord.",
  'error.banned': 'Votre compte est bloqué dans VORN ZELK. Parlez-en à un admin.',
  'error.denied': "Le serveur ne l'a pas autorisé pour votre compte.",
  'error.callClosed': 'Cet appel est déjà fermé.',
  'error.wait': 'Trop de tentatives en peu de temps. Attendez un instant et réessayez.',
  'error.server':
    'Le serveur rencontre des problèmes en ce moment. Réessayez dans quelques minutes.',
  'error.unexpected': "Une erreur s'est produite. Réessayez dans un instant.",
};
