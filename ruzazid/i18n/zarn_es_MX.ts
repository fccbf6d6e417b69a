<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_MX">
<context>
    <name>ZarnAudiencePresentation</name>
    <message>
        <source>No queued songs</source>
        <translation>No hay canciones en espera</translation>
    </message>
    <message>
        <source>Up next: %1</source>
        <translation>Sigue: %1</translation>
    </message>
    <message>
        <source>Up next: %1 - %2</source>
        <translation>Sigue: %1 - %2</translation>
    </message>
    <message>
        <source>Up next: add singers to the queue</source>
        <translation>Sigue: agrega cantantes a la fila</translation>
    </message>
    <message>
        <source>Ready for the next singer</source>
        <translation>Listos para el siguiente cantante</translation>
    </message>
    <message>
        <source>Singer</source>
        <translation>Cantante</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Sin título</translation>
    </message>
</context>
<context>
    <name>AudienceQrOverlay</name>
    <message>
        <source>FIND YOUR SONG</source>
        <translation>BUSCA TU CANCIÓN</translation>
    </message>
</context>
</TS>
