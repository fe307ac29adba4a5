<?php
/**
 * The texts the reader's radio asks to hear, known in advance: for each
 * published post, its title and excerpt (as the REST API gives them) cut
 * exactly as the reader cuts them, kept as hashes in the kivora_speech
 * table; refreshed when a post is saved, published, unpublished, trashed or
 * deleted. The speech endpoint speaks nothing else, except the reader's own
 * fixed lines.
 */

defined( 'ABSPATH' ) || exit;

final class Kivora_Segments {

	/** The reader's segment length limit, in UTF-16 code units. */
	const MAX_LENGTH = 200;

	/** What the reader counts as white space. */
	const WS = '[\x{0009}-\x{000D}\x{0020}\x{00A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF}]';

	const BACKFILL_HOOK = 'kivora_speech_backfill';
	const PRESPEAK_HOOK = 'kivora_speech_prespeak';
	const BATCH         = 200;

	public static function init() {
		add_action( 'wp_after_insert_post', array( __CLASS__, 'post_saved' ), 20, 2 );
		add_action( 'transition_post_status', array( __CLASS__, 'status_changed' ), 20, 3 );
		add_action( 'deleted_post', array( __CLASS__, 'forget' ) );
		add_action( self::BACKFILL_HOOK, array( __CLASS__, 'backfill' ) );
		add_action( self::PRESPEAK_HOOK, array( __CLASS__, 'prespeak' ) );
	}

	/** The reader's fixed lines: the closing line of its bulletin. */
	public static function fixed_lines() {
		return (array) apply_filters( 'kivora_speech_fixed_lines', array( 'انتهت النشرة' ) );
	}

	// ------------------------------------------------------------ the reader's cutting

	/** Every run of white space one space, trimmed. */
	public static function simplify( $text ) {
		$text = preg_replace( '/' . self::WS . '+/u', ' ', (string) $text );
		return trim( (string) $text, ' ' );
	}

	private static function decode( $text ) {
		return html_entity_decode( $text, ENT_QUOTES | ENT_HTML5, 'UTF-8' );
	}

	/** Plain text of HTML: each tag a space. */
	public static function strip_html( $html ) {
		return self::decode( self::simplify( preg_replace( '/<[^>]*>/u', ' ', (string) $html ) ) );
	}

	/** Plain text of a title: inline tags vanish, block-level ones separate words. */
	public static function plain_title( $html ) {
		static $separating = array( 'br', 'p', 'div', 'li', 'ul', 'ol', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'hr', 'blockquote', 'table', 'tr', 'td', 'th', 'dl', 'dt', 'dd', 'pre', 'figure', 'figcaption', 'section', 'article', 'header', 'footer', 'address', 'aside', 'nav', 'img' );
		$text = preg_replace_callback(
			'/<\s*\/?\s*([A-Za-z][A-Za-z0-9]*)?[^>]*>/u',
			function ( $m ) use ( $separating ) {
				$name = isset( $m[1] ) ? strtolower( $m[1] ) : '';
				return ( '' === $name || in_array( $name, $separating, true ) ) ? ' ' : '';
			},
			(string) $html
		);
		return self::decode( self::simplify( $text ) );
	}

	private static function units( $text ) {
		return intdiv( strlen( mb_convert_encoding( $text, 'UTF-16LE', 'UTF-8' ) ), 2 );
	}

	/** The reader's segments of a text: sentences joined up to the limit, long ones cut between words. */
	public static function chunk( $text ) {
		$clean = self::simplify( $text );
		if ( '' === $clean ) {
			return array();
		}
		if ( self::units( $clean ) <= self::MAX_LENGTH ) {
			return array( $clean );
		}
		$segments = array();
		$buffer   = '';
		foreach ( preg_split( '/(?<=[.\x{060C}\x{061B}!\x{061F}\n])' . self::WS . '+/u', $clean ) as $sentence ) {
			if ( self::units( $sentence ) <= self::MAX_LENGTH ) {
				if ( self::units( $buffer ) + 1 + self::units( $sentence ) > self::MAX_LENGTH ) {
					self::emit( $segments, $buffer );
					$buffer = '';
				}
				$buffer = '' === $buffer ? $sentence : $buffer . ' ' . $sentence;
			} else {
				self::emit( $segments, $buffer );
				$buffer = '';
				foreach ( self::by_words( $sentence ) as $piece ) {
					$segments[] = $piece;
				}
			}
		}
		self::emit( $segments, $buffer );
		return $segments;
	}

	private static function by_words( $sentence ) {
		$segments = array();
		$buffer   = '';
		foreach ( explode( ' ', $sentence ) as $word ) {
			if ( self::units( $buffer ) + 1 + self::units( $word ) <= self::MAX_LENGTH ) {
				$buffer = '' === $buffer ? $word : $buffer . ' ' . $word;
			} else {
				self::emit( $segments, $buffer );
				$buffer = $word;
			}
		}
		self::emit( $segments, $buffer );
		return $segments;
	}

	private static function emit( array &$segments, $buffer ) {
		$segment = self::simplify( $buffer );
		if ( '' !== $segment ) {
			$segments[] = $segment;
		}
	}

	/** The segments the radio speaks for a post: its title, then ". " and its excerpt. */
	public static function for_post( $post ) {
		$post = get_post( $post );
		if ( ! $post || 'post' !== $post->post_type || 'publish' !== $post->post_status ) {
			return array();
		}
		// As an anonymous reader of the REST API sees the post.
		$user = get_current_user_id();
		wp_set_current_user( 0 );
		$request = new WP_REST_Request( 'GET', '/wp/v2/posts/' . $post->ID );
		$request->set_param( '_fields', 'title,excerpt' );
		$data = rest_get_server()->response_to_data( rest_do_request( $request ), false );
		wp_set_current_user( $user );
		if ( ! is_array( $data ) || ! isset( $data['title']['rendered'] ) ) {
			return array();
		}
		$title   = self::plain_title( $data['title']['rendered'] );
		$excerpt = self::strip_html( $data['excerpt']['rendered'] ?? '' );
		if ( '' === self::simplify( $title ) ) {
			return array();
		}
		return self::chunk( '' === self::simplify( $excerpt ) ? $title : $title . '. ' . $excerpt );
	}

	// ------------------------------------------------------------ the allow-list

	/** The key of a text as the endpoint receives it, in hex. */
	public static function hash( $text ) {
		return sha1( self::simplify( $text ) );
	}

	public static function allowed( $text ) {
		global $wpdb;
		$text = self::simplify( $text );
		foreach ( self::fixed_lines() as $line ) {
			if ( self::simplify( $line ) === $text ) {
				return true;
			}
		}
		$table = Kivora_Store::speech_table();
		return (bool) $wpdb->get_var( $wpdb->prepare( "SELECT 1 FROM $table WHERE hash = UNHEX(%s) LIMIT 1", self::hash( $text ) ) );
	}

	/** Replaces the post's rows by its current segments; returns them. */
	public static function refresh( $post_id ) {
		global $wpdb;
		$post_id  = (int) $post_id;
		$segments = self::for_post( $post_id );
		$table    = Kivora_Store::speech_table();
		$wpdb->query( $wpdb->prepare( "DELETE FROM $table WHERE post_id = %d", $post_id ) );
		$values = array();
		foreach ( array_unique( $segments ) as $segment ) {
			$values[] = $wpdb->prepare( '(UNHEX(%s), %d)', self::hash( $segment ), $post_id );
		}
		if ( $values ) {
			$wpdb->query( "INSERT IGNORE INTO $table (hash, post_id) VALUES " . implode( ',', $values ) );
		}
		return $segments;
	}

	public static function forget( $post_id ) {
		global $wpdb;
		$table = Kivora_Store::speech_table();
		$wpdb->query( $wpdb->prepare( "DELETE FROM $table WHERE post_id = %d", (int) $post_id ) );
	}

	public static function post_saved( $post_id, $post ) {
		if ( ! $post || 'post' !== $post->post_type || wp_is_post_revision( $post ) ) {
			return;
		}
		if ( 'publish' !== $post->post_status ) {
			self::forget( $post_id );
			return;
		}
		self::refresh( $post_id );
		if ( Kivora_Settings::get( 'tts_prespeak' ) && ! wp_next_scheduled( self::PRESPEAK_HOOK, array( (int) $post_id ) ) ) {
			wp_schedule_single_event( time(), self::PRESPEAK_HOOK, array( (int) $post_id ) );
		}
	}

	public static function status_changed( $new, $old, $post ) {
		if ( 'publish' === $old && 'publish' !== $new && $post && 'post' === $post->post_type ) {
			self::forget( $post->ID );
		}
	}

	/** Speaks a newly published post's segments in the default voice, off any reader's request. */
	public static function prespeak( $post_id ) {
		foreach ( self::for_post( $post_id ) as $segment ) {
			Kivora_Speech::prepare( Kivora_Speech::DEFAULT_VOICE, $segment );
		}
	}

	public static function schedule_backfill() {
		if ( ! wp_next_scheduled( self::BACKFILL_HOOK ) ) {
			wp_schedule_single_event( time(), self::BACKFILL_HOOK, array( 0 ) );
		}
		// A small site is ready at once.
		self::backfill( 0, 2 );
	}

	/** Lists the segments of published posts after $after, a batch at a time; queues the next batch. */
	public static function backfill( $after = 0, $batches = 1 ) {
		global $wpdb;
		$after = (int) $after;
		for ( $i = 0; $i < $batches; $i++ ) {
			$ids = $wpdb->get_col( $wpdb->prepare( "SELECT ID FROM {$wpdb->posts} WHERE post_type = 'post' AND post_status = 'publish' AND ID > %d ORDER BY ID LIMIT %d", $after, self::BATCH ) );
			foreach ( $ids as $id ) {
				self::refresh( $id );
			}
			if ( count( $ids ) < self::BATCH ) {
				wp_clear_scheduled_hook( self::BACKFILL_HOOK );
				return;
			}
			$after = (int) end( $ids );
		}
		wp_clear_scheduled_hook( self::BACKFILL_HOOK );
		wp_schedule_single_event( time(), self::BACKFILL_HOOK, array( $after ) );
	}
}
