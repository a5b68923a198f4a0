# Journeys through the whole window, as a person makes them.
