<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_CA">
<context>
    <name>ZarnAudiencePresentation</name>
    <message>
        <source>No queued songs</source>
        <translation>Aucune chanson en attente</translation>
    </message>
    <message>
        <source>Up next: %1</source>
        <translation>À venir : %1</translation>
    </message>
    <message>
        <source>Up next: %1 - %2</source>
        <translation>À venir : %1 - %2</translation>
    </message>
    <message>
        <source>Up next: add singers to the queue</source>
        <translation>À venir : ajoutez des chanteurs à la file</translation>
    </message>
    <message>
        <source>Ready for the next singer</source>
        <translation>Prêt pour le prochain chanteur</translation>
    </message>
    <message>
        <source>Singer</source>
        <translation>Chanteur</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Sans titre</translation>
    </message>
</context>
<context>
    <name>AudienceQrOverlay</name>
    <message>
        <source>FIND YOUR SONG</source>
        <translation>TROUVEZ VOTRE CHANSON</translation>
    </message>
</context>
</TS>
